#pragma once

#include <glib-object.h>

#include <utility>

// Owns one reference to a GObject (every GMime object is one), so that the
// many early returns of the MIME code never leak or double-free.
template <typename T> class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (the result of a *_new call).
    explicit GObjectPtr(T* object) : m_object(object) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_object, nullptr));
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset(T* object = nullptr) {
        if (m_object) {
            g_object_unref(m_object);
        }
        m_object = object;
    }
    // Gives the reference up to the caller.
    T* release() { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};
