// The leak check of this test program reads no thread-local storage. The
// Firebird client loads modules with thread-local storage after threads have
// started; the leak check of our compiler then reads a stale table of the
// dynamic blocks and crashes at exit ("Tracer caught signal 11"), depending
// only on where the process's stack happens to lie. Without that scan, what
// the system libraries keep only through thread-local storage would count as
// leaked: those (GLib's, the loader's and OpenSSL's per-thread state, which
// the products' tests reach through their digests) are suppressed by name,
// our own code is still checked. The Firebird client keeps the numbers of
// its password handshake (libtommath) and its character set converters
// (iconv) for the life of the process.
extern "C" const char *__lsan_default_options()
{
    return "use_tls=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:_dl_map_object_deps\n"
           "leak:libcrypto.so\n"
           "leak:libtommath.so\n"
           "leak:iconv_open\n";
}
