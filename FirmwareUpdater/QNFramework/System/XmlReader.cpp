#include "QNFramework/System/XmlReader.h"

// Debian's Expat is built with DTD support, which brings the entity-amplification limits.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <exception>
#include <string>

namespace QN {

namespace {

WString Wide(const XML_Char* text, int length = -1)
{
    return WString(text, length);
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
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &ExpatRun::OnStart, &ExpatRun::OnEnd);
        XML_SetCharacterDataHandler(mParser, &ExpatRun::OnText);
        // Entity expansion that grows a document past 1 MiB must stay within Expat's
        // amplification limit (a small document cannot expand into gigabytes).
        XML_SetBillionLaughsAttackProtectionActivationThreshold(mParser, 1024 * 1024);
        if (XML_Parse(mParser, data, length, XML_TRUE) != XML_STATUS_ERROR)
            return S_OK;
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
            --self.mDepth;
            self.mHandler.XMLEndElement(Wide(name));
        });
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        ExpatRun& self = Self(data);
        self.Guarded([&] {
            WString piece = Wide(text, length);
            self.mTextChars += piece.GetLength();
            if (self.mTextChars > self.mLimits.maxTextChars)
                return self.Stop(L"text content too large");
            self.mHandler.XMLCharacterData(piece);
        });
    }

    void Start(const XML_Char* name, const XML_Char** attributes)
    {
        if (++mDepth > mLimits.maxDepth)
            return Stop(L"elements nested too deeply");
        XmlAttributes map;
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
            WString value = Wide(attributes[i + 1]);
            if (value.GetLength() > mLimits.maxAttributeChars)
                return Stop(L"attribute value too long");
            map.emplace(Wide(attributes[i]), value);
        }
        mHandler.XMLStartElement(Wide(name), map);
    }

    // A handler's exception must not unwind through Expat's C frames: it stops the parse.
    template <class F>
    void Guarded(F&& call)
    {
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
        if (mStopped)
            return;
        mStopped = true;
        mStopText = text;
        mStopLine = int(XML_GetCurrentLineNumber(mParser));
        XML_StopParser(mParser, XML_FALSE);
    }

    IXmlHandler& mHandler;
    const XmlLimits& mLimits;
    XML_Parser mParser = nullptr;
    int mDepth = 0;
    long long mTextChars = 0;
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
