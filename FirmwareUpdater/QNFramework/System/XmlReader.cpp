/*
 * ParseXmlDocument rejects an oversized document before anything else. One ExpatRun then owns an
 * Expat parser for a single call over the whole buffer. Expat's static callbacks find the run
 * through the parser's user data. They convert names, attributes and text from UTF-8 to WString,
 * charge them against the XmlLimits counters and forward them to the handler. The first limit
 * passed or exception thrown stops the parser, and Parse reports that message and line instead of
 * Expat's own error.
 */
#include "QNFramework/System/XmlReader.h"

// Debian's Expat is built with DTD support, which brings the entity-amplification limits.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <exception>
#include <string>

#include "QNFramework/Utilities/Storage/Utf8.h"

namespace QN {

namespace {

// Characters of Expat's UTF-8 output: the bytes that start one.
long long Utf8Length(const XML_Char* text)
{
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 of é
    // count as one character.
    long long count = 0;
    for (; *text; ++text)
        count += (static_cast<unsigned char>(*text) & 0xC0) != 0x80;
    return count;
}

class ExpatRun {
public:
    ExpatRun(IXmlHandler& handler, const XmlLimits& limits) : mHandler(handler), mLimits(limits)
    {
        mParser = XML_ParserCreate(nullptr);
    }
    ~ExpatRun()
    {
        if (mParser)
            XML_ParserFree(mParser);
    }
    ExpatRun(const ExpatRun&) = delete;
    ExpatRun& operator=(const ExpatRun&) = delete;

    QNRESULT Parse(const char* data, int length, XmlError& error)
    {
        if (!mParser) {
            error = {WString(L"out of memory"), 0};
            return E_FAIL;
        }
        // The run's address is the user data, which Self casts back inside each static callback.
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &ExpatRun::OnStart, &ExpatRun::OnEnd);
        XML_SetCharacterDataHandler(mParser, &ExpatRun::OnText);
        // Expat builds a whole attribute value before it hands it over, so entity expansion
        // is bounded here: past 1 MiB it may not outgrow the document by more than the factor.
        XML_SetBillionLaughsAttackProtectionActivationThreshold(mParser, 1024 * 1024);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(mParser, mLimits.maxEntityAmplification);
        // The whole buffer goes in as the final chunk, so one call parses the entire document.
        if (XML_Parse(mParser, data, length, XML_TRUE) != XML_STATUS_ERROR)
            return S_OK;
        // A stop made by this run also makes XML_Parse fail, so the recorded reason and line are
        // reported in place of Expat's message.
        if (mStopped) {
            error = {mStopText, mStopLine};
        } else {
            error.text = WString(XML_ErrorString(XML_GetErrorCode(mParser)));
            error.line = int(XML_GetCurrentLineNumber(mParser));
        }
        return E_FAIL;
    }

private:
    static ExpatRun& Self(void* data) { return *static_cast<ExpatRun*>(data); }

    static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        ExpatRun& self = Self(data);
        self.Guarded([&] { self.Start(name, attributes); });
    }

    static void XMLCALL OnEnd(void* data, const XML_Char* name)
    {
        ExpatRun& self = Self(data);
        self.Guarded([&] {
            // Depth drops before the handler runs, so a throwing handler cannot leave it out of
            // step with Start.
            --self.mDepth;
            self.mHandler.XMLEndElement(FromUtf8(name, Utf8Errors::Stop));
        });
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        ExpatRun& self = Self(data);
        self.Guarded([&] {
            WString piece = FromUtf8({text, std::size_t(length)}, Utf8Errors::Stop);
            // The total counts converted wide characters over all text of the document, and the
            // piece that crosses the limit never reaches the handler.
            self.mTextChars += piece.GetLength();
            if (self.mTextChars > self.mLimits.maxTextChars)
                return self.Stop(L"text content too large");
            self.mHandler.XMLCharacterData(piece);
        });
    }

    void Start(const XML_Char* name, const XML_Char** attributes)
    {
        // Depth is counted on entry, so with maxDepth 256 the 257th nested element stops the
        // parse.
        if (++mDepth > mLimits.maxDepth)
            return Stop(L"elements nested too deeply");
        // Sizes are checked before anything is converted: a DTD's default attributes come
        // with every element and cost the document nothing.
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
            const long long length = Utf8Length(attributes[i + 1]);
            if (length > mLimits.maxAttributeChars)
                return Stop(L"attribute value too long");
            // This total grows over every element of the document, attribute names included.
            mAttributeChars += Utf8Length(attributes[i]) + length;
            if (mAttributeChars > mLimits.maxAttributeTotalChars)
                return Stop(L"attributes too large");
        }
        XmlAttributes map;
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
            map.emplace(FromUtf8(attributes[i], Utf8Errors::Stop), FromUtf8(attributes[i + 1], Utf8Errors::Stop));
        mHandler.XMLStartElement(FromUtf8(name, Utf8Errors::Stop), map);
    }

    // A handler's exception must not unwind through Expat's C frames: it stops the parse.
    template <class F>
    void Guarded(F&& call)
    {
        // Once stopped, later callbacks do nothing, so the handler sees nothing past the stopping
        // point.
        if (mStopped)
            return;
        try {
            call();
        } catch (const std::exception& e) {
            Stop(WString(e.what()));
        } catch (...) {
            Stop(L"unknown exception");
        }
    }

    void Stop(const WString& text)
    {
        // Only the first stop is kept, with the line Expat was on at that moment.
        if (mStopped)
            return;
        mStopped = true;
        mStopText = text;
        mStopLine = int(XML_GetCurrentLineNumber(mParser));
        // XML_FALSE makes the stop final, so the parse cannot be resumed.
        XML_StopParser(mParser, XML_FALSE);
    }

    IXmlHandler& mHandler;
    const XmlLimits& mLimits;
    XML_Parser mParser = nullptr;
    int mDepth = 0;
    long long mTextChars = 0;
    long long mAttributeChars = 0;
    bool mStopped = false;
    WString mStopText;
    int mStopLine = 0;
};

}

QNRESULT ParseXmlDocument(const char* data, std::size_t length, IXmlHandler& handler, XmlError& error,
                          const XmlLimits& limits)
{
    error = {};
    if (length > limits.maxDocumentBytes) {
        error.text = L"document too large";
        return E_FAIL;
    }
    ExpatRun run(handler, limits);
    return run.Parse(data, int(length), error);
}

}
