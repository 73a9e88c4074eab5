#pragma once
// IPixelBuffer<T>: access to a block of pixels by row pitch (in bytes); LPixelBuffer<T> is the
// counted buffer that owns its pixels (glyph atlases, textures).
#include <cstdint>
#include <cstring>
#include <vector>

#include "QNFramework/ObjectBase/RefCountedObject.h"

namespace QN {

template <class T>
class IPixelBuffer {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetPitch() const = 0;
    virtual T* GetData() { return GetPixelAddress(0, 0); }
    // Null outside the buffer.
    virtual T* GetPixelAddress(int x, int y) = 0;

protected:
    ~IPixelBuffer() = default;
};

template <class T>
class LPixelBuffer : public virtual LRefCountedObject, public IPixelBuffer<T> {
public:
    // With data: height x pitch bytes copied. Without: a pitch of 0 becomes the row size
    // rounded up to 16 bytes, and the buffer is zeroed.
    LPixelBuffer(int width, int height, int pitch, const void* data = nullptr)
        : mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0)
    {
        if (!data && pitch <= 0)
            pitch = int((std::size_t(mWidth) * sizeof(T) + 15) / 16 * 16);
        mPitch = pitch > 0 ? pitch : 0;
        mBytes.assign(std::size_t(mHeight) * std::size_t(mPitch), 0);
        if (data && !mBytes.empty())
            std::memcpy(mBytes.data(), data, mBytes.size());
    }

    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }
    int GetPitch() const override { return mPitch; }
    T* GetPixelAddress(int x, int y) override
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
            return nullptr;
        const std::size_t offset = std::size_t(y) * std::size_t(mPitch) + std::size_t(x) * sizeof(T);
        if (offset + sizeof(T) > mBytes.size())
            return nullptr;
        return reinterpret_cast<T*>(mBytes.data() + offset);
    }

private:
    int mWidth;
    int mHeight;
    int mPitch = 0;
    std::vector<unsigned char> mBytes;
};

}
