#pragma once
// The framework's thrown failures. Every text has one form:
//   kind : [Null Pointer : ] [message : ] Class::Method : source : Line N
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "QNFramework/ObjectBase/Result.h"

namespace QN {

class ExceptionBase {
public:
    virtual ~ExceptionBase() = default;
    virtual const char* What() const noexcept = 0;
};

// A failed result that must not be ignored; thrown only as Exception<FailedResultException>.
// Derives from std::exception alone, so a std::runtime_error handler does not catch it.
class FailedResultException : public std::exception {
public:
    explicit FailedResultException(std::string text) : mText(std::move(text)) {}
    const char* what() const noexcept override { return mText.c_str(); }

private:
    std::string mText;
};

template <class E>
class Exception : public E, public ExceptionBase {
public:
    explicit Exception(const std::string& text) : E(text) {}
    explicit Exception(const char* text) : E(text) {}
    const char* What() const noexcept override { return this->what(); }
};

template <>
class Exception<std::bad_alloc> : public std::bad_alloc, public ExceptionBase {
public:
    Exception() = default;
    const char* what() const noexcept override { return "bad allocation"; }
    const char* What() const noexcept override { return what(); }
};

template <class E> struct ExceptionKind;
template <> struct ExceptionKind<std::logic_error> { static constexpr const char* name = "Logic Error"; };
template <> struct ExceptionKind<std::runtime_error> { static constexpr const char* name = "Runtime Error"; };
template <> struct ExceptionKind<std::out_of_range> { static constexpr const char* name = "Out of Range"; };
template <> struct ExceptionKind<std::domain_error> { static constexpr const char* name = "Domain Error"; };
template <> struct ExceptionKind<std::invalid_argument> { static constexpr const char* name = "Invalid Argument"; };
template <> struct ExceptionKind<FailedResultException> { static constexpr const char* name = "Failed Result"; };

// Joins the fields with " : "; an empty message leaves its field out.
std::string FormatExceptionText(std::string_view kind, std::string_view message, std::string_view where,
                                std::string_view source, int line);

// Throws Exception<E> with the framework text. `where` is "QN::Class::Method", `source` the
// source path as the framework names it (for example "Utilities\\Storage\\QNFile").
// `line` is the thrown site's own fixed number, written at the site; it is not a line of this
// file or any other, so editing the source never changes a text.
template <class E>
[[noreturn]] void Throw(std::string_view message, std::string_view where, std::string_view source, int line)
{
    throw Exception<E>(FormatExceptionText(ExceptionKind<E>::name, message, where, source, line));
}

// A failed null check: "Null Pointer : " goes before the message.
template <class E>
[[noreturn]] void ThrowNullPointer(std::string_view message, std::string_view where, std::string_view source,
                                   int line)
{
    std::string text = "Null Pointer";
    if (!message.empty())
        text.append(" : ").append(message);
    Throw<E>(text, where, source, line);
}

// "Failed Result : QNRESULT = XXXXXXXX : where : source : Line N".
[[noreturn]] void ThrowFailedResult(QNRESULT code, std::string_view where, std::string_view source, int line);

}
