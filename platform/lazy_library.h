#pragma once

#include <QString>

#include <mutex>

namespace platform {

// A shared library opened at its first use instead of at the program's
// start. The dynamic loader maps and relocates every library the program is
// linked with before main runs; the HTTP stack, the digest library and the
// database clients cost more of that time than the window itself, and are not
// needed until the run has shown its window.
//
// A table of the library's functions is bound once, by the first caller;
// callers on other threads wait for it. Each pointer keeps the declared type
// of its function, so calls are checked as direct calls would be.
class LazyLibrary {
public:
    explicit LazyLibrary(const char *soname) : soname_(soname) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // Opens the library and runs bind (which calls Resolve for each function)
    // the first time; true when all was found. Error() says what was not.
    template <class Bind>
    bool Load(Bind &&bind)
    {
        std::call_once(once_, [&] { loaded_ = Open() && bind(*this); });
        return loaded_;
    }

    template <class Function>
    bool Resolve(Function &function, const char *name)
    {
        function = reinterpret_cast<Function>(Symbol(name));
        return function != nullptr;
    }

    // Only meaningful once Load has returned.
    QString Error() const { return error_; }

private:
    bool Open();
    void *Symbol(const char *name);

    const char *soname_;
    void *handle_ = nullptr;
    std::once_flag once_;
    bool loaded_ = false;
    QString error_;
};

// The dynamic loader's message about the last failure on this thread, or
// nothing. It is read and then released: glibc keeps a message until it is
// asked for again after being read.
QString TakeLoaderError();

} // namespace platform
