// Smoke test of the display stack the window layer stands on: SDL2 over X11 under Xvfb opens a
// window, presents its window surface, and the X server holds the pixels afterwards. It runs
// under ASan with leak detection, so whatever SDL and libX11 leave behind shows here first.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "Platform/Window/OpenRetry.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Two colours side by side, so that a present that drops, shifts or mirrors the picture is told
// apart from one that works; every channel differs between them.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr Rgb kLeft{0x20, 0x80, 0xC0};
constexpr Rgb kRight{0xE0, 0x40, 0x10};

struct Probe {
    int x, y;
    Rgb expected;
};
const std::vector<Probe> kProbes = {
    {0, 0, kLeft},
    {kWidth / 2 - 1, kHeight - 1, kLeft},
    {kWidth / 2, 0, kRight},
    {kWidth - 1, kHeight - 1, kRight},
};

Rgb SurfacePixel(SDL_Surface* surface, int x, int y)
{
    EXPECT_EQ(SDL_LockSurface(surface), 0) << SDL_GetError();
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    std::uint32_t pixel = 0;
    const int bytes = surface->format->BytesPerPixel;
    std::memcpy(&pixel, row + x * bytes, bytes);
    SDL_UnlockSurface(surface);
    Rgb c{};
    SDL_GetRGB(pixel, surface->format, &c.r, &c.g, &c.b);
    return c;
}

std::uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    // Scaled to 8 bits, so that a 16-bit visual compares like a 24-bit one.
    return std::uint8_t(((pixel >> shift) & mask) * 255 / mask);
}

// What the X server shows, not what SDL kept: the surface could read back fine while the
// present never reached the window.
Rgb ServerPixel(Display* display, Window window, int x, int y)
{
    XSync(display, False);
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        ADD_FAILURE() << "XGetImage failed at (" << x << ", " << y << ")";
        return {};
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const Rgb c{Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                Channel(pixel, image->blue_mask)};
    XDestroyImage(image);
    return c;
}

class SdlWindowSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display: tools/test runs the display tests under Xvfb";
        // Positions and input focus need X11; a Wayland session would be picked first otherwise.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // The window surface goes straight to the X server. Left to itself SDL presents it through
        // a GL texture, which loads Mesa for a plain copy, and SDL_Quit unloads Mesa again before
        // the leak check runs, so what Mesa keeps for good shows as a leak of no known library.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_TRUE(QNTest::OpenWithRetry([] { return SDL_Init(SDL_INIT_VIDEO) == 0; })) << SDL_GetError();
        started = true;
    }

    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
        if (started)
            SDL_Quit();
    }

    bool started = false;
    SDL_Window* window = nullptr;
};

}

TEST_F(SdlWindowSmoke, FillsAndReadsBack)
{
    window = SDL_CreateWindow("smoke", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                              SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    // No window manager under Xvfb, so the size asked for is the size given.
    ASSERT_EQ(surface->w, kWidth);
    ASSERT_EQ(surface->h, kHeight);

    const SDL_Rect left{0, 0, kWidth / 2, kHeight};
    const SDL_Rect right{kWidth / 2, 0, kWidth - kWidth / 2, kHeight};
    ASSERT_EQ(SDL_FillRect(surface, &left, SDL_MapRGB(surface->format, kLeft.r, kLeft.g, kLeft.b)), 0);
    ASSERT_EQ(SDL_FillRect(surface, &right, SDL_MapRGB(surface->format, kRight.r, kRight.g, kRight.b)), 0);
    ASSERT_EQ(SDL_UpdateWindowSurface(window), 0) << SDL_GetError();

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);

    for (const Probe& p : kProbes) {
        EXPECT_EQ(SurfacePixel(surface, p.x, p.y), p.expected) << "window surface at (" << p.x << ", " << p.y << ")";
        EXPECT_EQ(ServerPixel(info.info.x11.display, info.info.x11.window, p.x, p.y), p.expected)
            << "X server at (" << p.x << ", " << p.y << ")";
    }
}
