#pragma once

// Static access to the long-lived services of a filter run. The instances are objects of the
// run: the pointer is null between runs, so code that may run outside one tests it.

// The newest instance is the one; destroying any instance clears the pointer. The class passes
// itself in (Globals() : Singleton<Globals>(this)), so no cast of a half-built object is needed.
template <class T>
class Singleton {
public:
    static T* instance() { return instance_; }

protected:
    explicit Singleton(T* self) { instance_ = self; }
    ~Singleton() { instance_ = nullptr; }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    inline static T* instance_ = nullptr;
};

// Several instances may live at once; the first one constructed is current until it goes.
template <class T>
class Multipleton {
public:
    static T* instance() { return instance_; }

protected:
    explicit Multipleton(T* self) : self_(self) {
        if (!instance_) instance_ = self;
    }
    ~Multipleton() {
        if (instance_ == self_) instance_ = nullptr;
    }
    Multipleton(const Multipleton&) = delete;
    Multipleton& operator=(const Multipleton&) = delete;

private:
    T* self_;
    inline static T* instance_ = nullptr;
};
