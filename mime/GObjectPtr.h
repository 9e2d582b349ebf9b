#pragma once

#include <glib-object.h>

#include <utility>

// Owns one reference to a GObject (every GMime object is one), so that the
// many early returns of the MIME code never leak or double-free.
template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (the result of a *_new call).
    explicit GObjectPtr(T* owned) : object(owned) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.object, nullptr));
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    void reset(T* replacement = nullptr) {
        if (object) {
            g_object_unref(object);
        }
        object = replacement;
    }
    // Gives the reference up to the caller.
    T* release() { return std::exchange(object, nullptr); }

private:
    T* object = nullptr;
};
