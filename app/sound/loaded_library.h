#pragma once

#include <string>

namespace mezamerun::sound {

// A shared library opened while the program runs rather than when it starts,
// so that a program that may never need it does not load it, and a machine
// without it still starts. It is never closed: the calls taken from it stay
// valid until the program ends.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);

    // Points `call` at the library's function `name`, or at nothing when the
    // library or the function is missing.
    template <typename Function>
    void take(Function*& call, const char* name)
    {
        call = reinterpret_cast<Function*>(address(name));
    }

    // Empty while the library and every call taken are there; otherwise what
    // is missing, in words.
    const std::string& failure() const { return failure_; }

private:
    void* address(const char* name);

    void* handle_ = nullptr;
    std::string failure_;
};

} // namespace mezamerun::sound
