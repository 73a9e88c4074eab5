#pragma once
// A hidden GL window behind the renderer's present interface, for the GL renderer's tests and
// benchmark: one window system kept until the program exits (the GL driver must not be unloaded
// under what it still holds), and a window whose GL context the renderer draws with.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Platform/Window/Window.h"
#include "QNFramework/Renderer/OpenGL/GLRenderer.h"
#include "QNFramework/Renderer/PresentTarget.h"

namespace GLTest {

inline Platform::Window::WindowSystem* GetWindowSystem()
{
    // Never destroyed: leaving it to the end of the process keeps the driver loaded.
    static Platform::Window::WindowSystem* system =
        Platform::Window::IsDisplayConfigured() ? Platform::Window::CreateSdlWindowSystem().release() : nullptr;
    return system;
}

// A native window's GL context behind the renderer's present interface, as the framework's
// window offers it.
class GLWindow : public QN::IPresentTarget, public QN::IGLPresentTarget {
public:
    GLWindow(int width, int height)
    {
        if (Platform::Window::WindowSystem* system = GetWindowSystem())
            mWindow = system->CreateWindow({"GL test", {0, 0, width, height}, Platform::Window::kOpenGL});
    }
    ~GLWindow()
    {
        if (mUser)
            std::exchange(mUser, nullptr)();
        mContext.reset();
    }

    void PresentRect(const Platform::Cairo::Canvas&, const QN::RectT<int>&) override {}
    QN::IGLPresentTarget* GetGLPart() override { return this; }
    void SetGLContextUser(std::function<void()> release) override { mUser = std::move(release); }

    bool IsOpen() const { return mWindow != nullptr; }

    ContextResult CreateGLContext(std::string& error) override
    {
        if (mContext)
            return ContextResult::Made;
        if (!mWindow)
            return ContextResult::NotAGLWindow;
        Platform::Window::GlContextResult made = mWindow->CreateGlContext();
        if (made.status == Platform::Window::GlStatus::NoGl)
            return ContextResult::NotAGLWindow;
        if (made.status != Platform::Window::GlStatus::Ready) {
            error = made.error;
            return ContextResult::Refused;
        }
        mContext = std::move(made.context);
        return ContextResult::Made;
    }
    bool MakeGLCurrent(std::string& error) override
    {
        if (mContext && mContext->MakeCurrent())
            return true;
        error = "no context";
        return false;
    }
    void ReleaseGLCurrent() override
    {
        if (mContext)
            mContext->ReleaseCurrent();
    }
    void SwapGL() override
    {
        ++swaps;
        if (mContext)
            mContext->Swap();
    }
    bool SetGLSwapInterval(int interval) override
    {
        requestedInterval = interval;
        intervalSet = mContext && mContext->SetSwapInterval(interval);
        return intervalSet;
    }
    // The interval the driver has in force for this window's context.
    int SwapIntervalInForce()
    {
        std::string error;
        if (!MakeGLCurrent(error))
            return -1;
        const int interval = mContext->GetSwapInterval();
        ReleaseGLCurrent();
        return interval;
    }
    void* GetGLProcAddress(const char* name) override
    {
        return mContext ? reinterpret_cast<void*>(mContext->GetProcAddress(name)) : nullptr;
    }

    int swaps = 0;
    // The last SetGLSwapInterval: what was asked (-1: never) and whether the driver took it.
    int requestedInterval = -1;
    bool intervalSet = false;

private:
    std::unique_ptr<Platform::Window::NativeWindow> mWindow;
    std::unique_ptr<Platform::Window::GlContext> mContext;
    std::function<void()> mUser;
};

}
