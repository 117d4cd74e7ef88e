/* The C modules built into the carried interpreter. This table takes the place
 * of the one in libpython's config.o, so that modules nobody imports (XML,
 * pickle, CSV, ...) are not linked in at all: each would add size, and some
 * bring library calls newer than the glibc the program asks for (expat's
 * arc4random_buf). The modules Debian ships as shared objects that the
 * scripts need (_ssl, _hashlib, ...) are compiled in from Debian's source. */
#include <Python.h>

#define MODULE(name) extern PyObject* PyInit_##name(void);
/* Core: the interpreter does not start without these. */
MODULE(atexit)
MODULE(faulthandler)
MODULE(posix)
MODULE(_signal)
MODULE(_tracemalloc)
MODULE(_codecs)
MODULE(_collections)
MODULE(errno)
MODULE(_io)
MODULE(itertools)
MODULE(_sre)
MODULE(_thread)
MODULE(time)
MODULE(_weakref)
MODULE(_abc)
MODULE(_functools)
MODULE(_locale)
MODULE(_operator)
MODULE(_stat)
MODULE(_symtable)
MODULE(pwd)
MODULE(_imp)
MODULE(_ast)
MODULE(_tokenize)
MODULE(gc)
MODULE(_string)
/* What the standard library, requests and urllib3 use. */
MODULE(_bisect)
MODULE(_datetime)
MODULE(_heapq)
MODULE(_opcode)
MODULE(_random)
MODULE(_socket)
MODULE(_struct)
MODULE(array)
MODULE(binascii)
MODULE(math)
MODULE(select)
MODULE(_blake2)
MODULE(_md5)
MODULE(_sha1)
MODULE(_sha256)
MODULE(_sha512)
MODULE(_sha3)
MODULE(unicodedata)
MODULE(_posixsubprocess)
MODULE(fcntl)
MODULE(grp)
MODULE(zlib)
/* Compiled in from Debian's source of the same version. */
MODULE(_ssl)
MODULE(_hashlib)
MODULE(_json)
MODULE(_queue)
MODULE(_typing)
MODULE(_contextvars)
MODULE(_multibytecodec)
MODULE(_codecs_cn)
#undef MODULE
extern PyObject* PyMarshal_Init(void);
extern PyObject* _PyWarnings_Init(void);

#define ENTRY(name) {#name, PyInit_##name},
struct _inittab _PyImport_Inittab[] = {
    ENTRY(atexit) ENTRY(faulthandler) ENTRY(posix) ENTRY(_signal) ENTRY(_tracemalloc) ENTRY(_codecs)
        ENTRY(_collections) ENTRY(errno) ENTRY(_io) ENTRY(itertools) ENTRY(_sre) ENTRY(_thread)
            ENTRY(time) ENTRY(_weakref) ENTRY(_abc) ENTRY(_functools) ENTRY(_locale)
                ENTRY(_operator) ENTRY(_stat) ENTRY(_symtable) ENTRY(pwd) ENTRY(_imp) ENTRY(_ast)
                    ENTRY(_tokenize) ENTRY(gc) ENTRY(_string) ENTRY(_bisect) ENTRY(_datetime)
                        ENTRY(_heapq) ENTRY(_opcode) ENTRY(_random) ENTRY(_socket) ENTRY(_struct)
                            ENTRY(array) ENTRY(binascii) ENTRY(math) ENTRY(select) ENTRY(_blake2)
                                ENTRY(_md5) ENTRY(_sha1) ENTRY(_sha256) ENTRY(_sha512) ENTRY(_sha3)
                                    ENTRY(unicodedata) ENTRY(_posixsubprocess) ENTRY(fcntl)
                                        ENTRY(grp) ENTRY(zlib) ENTRY(_ssl) ENTRY(_hashlib)
                                            ENTRY(_json) ENTRY(_queue) ENTRY(_typing)
                                                ENTRY(_contextvars) ENTRY(_multibytecodec)
                                                    ENTRY(_codecs_cn){"marshal", PyMarshal_Init},
    {"_warnings", _PyWarnings_Init},
    /* Listed for sys.builtin_module_names. */
    {"builtins", NULL},
    {"sys", NULL},
    {NULL, NULL},
};
#undef ENTRY
