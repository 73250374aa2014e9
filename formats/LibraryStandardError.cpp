#include "formats/LibraryStandardError.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kGlobalDataRelocation = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr std::uint32_t kGlobalDataRelocation = R_AARCH64_GLOB_DAT;
#else
#error "the relocation type that fills a global offset table entry is needed for this machine"
#endif

ssize_t DiscardWrite(void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); }

// The variable the library reads as `stderr` from now on; null when no
// stream could be made.
FILE** DiscardingStderr()
{
    static FILE* stream = [] {
        cookie_io_functions_t functions{};
        functions.write = DiscardWrite;
        return fopencookie(nullptr, "w", functions);
    }();
    return stream ? &stream : nullptr;
}

// The parts of a loaded object's dynamic section the search needs.
struct DynamicTables {
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* relocations = nullptr;
    std::size_t relocationBytes = 0;
};

DynamicTables ReadDynamicTables(const link_map* map)
{
    DynamicTables tables;
    // The loader has relocated these entries in place on this platform;
    // an entry still below the load address is an offset into the object.
    const auto address = [map](ElfW(Addr) value) {
        return value < map->l_addr ? value + map->l_addr : value;
    };
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB: tables.symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr)); break;
        case DT_STRTAB: tables.names = reinterpret_cast<const char*>(address(entry->d_un.d_ptr)); break;
        case DT_RELA: tables.relocations = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr)); break;
        case DT_RELASZ: tables.relocationBytes = entry->d_un.d_val; break;
        default: break;
        }
    }
    return tables;
}

// The library's slot holding the address of `stderr`; null when it has none.
FILE*** FindStderrSlot(const link_map* map)
{
    const DynamicTables tables = ReadDynamicTables(map);
    if (!tables.symbols || !tables.names || !tables.relocations)
        return nullptr;
    const std::size_t count = tables.relocationBytes / sizeof(ElfW(Rela));
    for (std::size_t i = 0; i < count; ++i) {
        const ElfW(Rela)& relocation = tables.relocations[i];
        if (ELF64_R_TYPE(relocation.r_info) != kGlobalDataRelocation)
            continue;
        const ElfW(Sym)& symbol = tables.symbols[ELF64_R_SYM(relocation.r_info)];
        if (std::strcmp(tables.names + symbol.st_name, "stderr") == 0)
            return reinterpret_cast<FILE***>(map->l_addr + relocation.r_offset);
    }
    return nullptr;
}

// The pages the loader made read-only after relocating the object at `base`
// (its PT_GNU_RELRO segment, whole pages only, as the loader protects them).
struct ReadOnlyPages {
    ElfW(Addr) base;
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

int FindReadOnlyPages(dl_phdr_info* info, std::size_t, void* data)
{
    auto* pages = static_cast<ReadOnlyPages*>(data);
    if (info->dlpi_addr != pages->base)
        return 0;
    const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_GNU_RELRO)
            continue;
        const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
        pages->begin = start & ~(pageSize - 1);
        pages->end = (start + header.p_memsz) & ~(pageSize - 1);
    }
    return 1;
}

} // namespace

void DiscardLibraryStandardError(void* handle)
{
    FILE** discarding = DiscardingStderr();
    link_map* map = nullptr;
    if (!discarding || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    FILE*** slot = FindStderrSlot(map);
    if (!slot)
        return;
    ReadOnlyPages pages{map->l_addr};
    dl_iterate_phdr(FindReadOnlyPages, &pages);
    const auto address = reinterpret_cast<std::uintptr_t>(slot);
    if (address < pages.begin || address >= pages.end) {
        *slot = discarding;
        return;
    }
    const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
    if (mprotect(page, pageSize, PROT_READ | PROT_WRITE) != 0)
        return;
    *slot = discarding;
    mprotect(page, pageSize, PROT_READ);
}
