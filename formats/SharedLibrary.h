#pragma once

#include <string>

#include "formats/CodecStatus.h"

// A shared library opened on first use instead of at start. libheif (with the
// four video codecs it links) and libjxl (with highway, which times its clock
// when loaded) add about ten milliseconds to every start, which a run that
// meets no file of theirs should not pay. The library stays loaded for the
// life of the process.
class SharedLibrary {
public:
    // Opens `soname`; Error() says why when it cannot.
    explicit SharedLibrary(const char* soname);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Points `function` at the library's `name`, typed as the header declares
    // it; a missing name makes the library unusable, with Error() naming it.
    template <class Function>
    void Bind(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(Symbol(name));
    }
    // Like Bind, for a name the library may lack (one of a dependency it
    // was built with or without): `function` is then null, and the library
    // stays usable.
    template <class Function>
    void BindIfPresent(Function*& function, const char* name)
    {
        function = reinterpret_cast<Function*>(OptionalSymbol(name));
    }
    // What the library prints on standard error goes nowhere from now on
    // (see DiscardLibraryStandardError); call before its functions run.
    void DiscardStandardError();
    // True when the library opened and every Bind found its name.
    bool IsUsable() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    void* Symbol(const char* name);
    void* OptionalSymbol(const char* name);

    void* handle_ = nullptr;
    std::string error_;
};

// Whether a library that cannot be used is the caller's failure, or one it
// does without (an optional speed-up).
enum class MissingLibrary { IsFailure, IsFine };

// The table of `soname`'s functions, filled once by `bind(library, table)`
// (which may also initialise the library once its functions are bound); null
// on every call when the library or one of its functions is missing, with the
// reason then recorded as the failure unless `missing` says it is fine.
template <class Table, class Bind>
const Table* OpenFunctionTable(const char* soname, Bind bind, MissingLibrary missing = MissingLibrary::IsFailure)
{
    static SharedLibrary library(soname);
    static const Table* const opened = [&bind]() -> const Table* {
        static Table table;
        bind(library, table);
        return library.IsUsable() ? &table : nullptr;
    }();
    if (!opened && missing == MissingLibrary::IsFailure)
        SetCodecFailure(CodecStatus::Unsupported, library.Error());
    return opened;
}

// X-macro helpers for a table of a library's functions, named and typed as
// its header declares them: `struct T { LIST(SHARED_LIBRARY_FUNCTION) };`
// then `LIST(SHARED_LIBRARY_BIND)` with `library` and `table` in scope.
#define SHARED_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#define SHARED_LIBRARY_BIND(name) library.Bind(table.name, #name);
