#pragma once
// RAII holders for the MuPDF objects this module keeps: one holder per kind of handle,
// copy deleted, move noexcept, the MuPDF drop call in the destructor. Dropping never throws
// in MuPDF, so no error guard is needed around it.

#include <utility>

#include <mupdf/fitz.h>

namespace nimbus::recognition {

class ContextHolder {
public:
    ContextHolder() = default;
    explicit ContextHolder(fz_context* ctx) noexcept : ctx_(ctx) {}
    ~ContextHolder() { Reset(); }
    ContextHolder(const ContextHolder&) = delete;
    ContextHolder& operator=(const ContextHolder&) = delete;
    ContextHolder(ContextHolder&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
    ContextHolder& operator=(ContextHolder&& other) noexcept {
        if (this != &other) {
            Reset();
            ctx_ = std::exchange(other.ctx_, nullptr);
        }
        return *this;
    }

    fz_context* Get() const noexcept { return ctx_; }
    explicit operator bool() const noexcept { return ctx_ != nullptr; }
    void Reset() noexcept {
        if (ctx_ != nullptr) {
            fz_drop_context(ctx_);
            ctx_ = nullptr;
        }
    }

private:
    fz_context* ctx_ = nullptr;
};

// An object that belongs to a context: the context must outlive the holder.
template <typename T, void (*Drop)(fz_context*, T*)>
class ObjectHolder {
public:
    ObjectHolder() = default;
    ObjectHolder(fz_context* ctx, T* object) noexcept : ctx_(ctx), object_(object) {}
    ~ObjectHolder() { Reset(); }
    ObjectHolder(const ObjectHolder&) = delete;
    ObjectHolder& operator=(const ObjectHolder&) = delete;
    ObjectHolder(ObjectHolder&& other) noexcept
        : ctx_(std::exchange(other.ctx_, nullptr)), object_(std::exchange(other.object_, nullptr)) {}
    ObjectHolder& operator=(ObjectHolder&& other) noexcept {
        if (this != &other) {
            Reset();
            ctx_ = std::exchange(other.ctx_, nullptr);
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    T* Get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void Reset() noexcept {
        if (object_ != nullptr) {
            Drop(ctx_, object_);
            object_ = nullptr;
        }
        ctx_ = nullptr;
    }

private:
    fz_context* ctx_ = nullptr;
    T* object_ = nullptr;
};

using DocumentHolder = ObjectHolder<fz_document, fz_drop_document>;
using PageHolder = ObjectHolder<fz_page, fz_drop_page>;
using DisplayListHolder = ObjectHolder<fz_display_list, fz_drop_display_list>;
using PixmapHolder = ObjectHolder<fz_pixmap, fz_drop_pixmap>;
using DeviceHolder = ObjectHolder<fz_device, fz_drop_device>;
using StreamHolder = ObjectHolder<fz_stream, fz_drop_stream>;

}  // namespace nimbus::recognition
