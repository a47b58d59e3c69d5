#pragma once

// Intrusive reference counting for the objects that the user interface, the undo history and
// the render paths share. Counts are not atomic: handles are used on the host's thread only.

#include <cstdint>
#include <utility>

class RefCountBase {
public:
    RefCountBase() = default;
    // A copy is a new object: it starts without references.
    RefCountBase(const RefCountBase&) : refCount(0) {}
    RefCountBase& operator=(const RefCountBase&) { return *this; }
    virtual ~RefCountBase() = default;

    int32_t refCount = 0;
};

// A handle that counts one reference while it holds an object. An object is created with no
// references and must go into a handle at once; the last handle to let go deletes it.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { retain(p_); }
    RefPtr(const RefPtr& o) : p_(o.p_) { retain(p_); }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& o) { return assign(o.p_); }
    RefPtr& operator=(T* p) { return assign(p); }
    RefPtr& operator=(RefPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }

    void reset() {
        T* old = std::exchange(p_, nullptr);
        release(old);
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }

private:
    // The new object gains its reference before the old one is let go, so assigning a handle
    // the object it already holds (or one that only the old object keeps alive) is safe.
    RefPtr& assign(T* p) {
        if (p != p_) {
            retain(p);
            T* old = std::exchange(p_, p);
            release(old);
        }
        return *this;
    }
    static void retain(T* p) {
        if (p) ++static_cast<RefCountBase*>(p)->refCount;
    }
    static void release(T* p) {
        if (p && --static_cast<RefCountBase*>(p)->refCount == 0) delete p;
    }

    T* p_ = nullptr;
};
