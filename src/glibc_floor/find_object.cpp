// _dl_find_object of the program's own. GCC's static unwinder (libgcc_eh),
// built where glibc had this function (2.35 and later), looks up the unwind
// table of every frame through it and has no other way. Defined here, the
// static link binds that call to this one instead of glibc's, so the program
// needs no GLIBC_2.35 and still runs on glibc 2.34. It walks the loaded
// objects with dl_iterate_phdr, as the unwinder did before.
//
// On x86-64 the unwinder reads only the result and dlfo_eh_frame (there is no
// dlfo_eh_dbase), so dlfo_link_map, which dl_iterate_phdr does not give, stays
// null. Hidden: the program exports nothing under this name, and the run-time
// modules, whose unwinder is the shared libgcc, keep glibc's.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#ifdef DLFO_STRUCT_HAS_EH_DBASE

namespace glibc_floor {
namespace {

struct Search {
  std::uintptr_t address;
  dl_find_object* found;
};

// Whether `info` is the object that maps the address; if so, fills in the
// answer as glibc does: from the first page of its lowest segment to the end
// of its highest one.
int MatchObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  const std::uintptr_t page_mask = ~(static_cast<std::uintptr_t>(getpagesize()) - 1);
  std::uintptr_t start = UINTPTR_MAX;
  std::uintptr_t end = 0;
  std::uintptr_t eh_frame = 0;
  bool holds = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t at = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_GNU_EH_FRAME) eh_frame = at;
    if (segment.p_type != PT_LOAD) continue;
    if (search->address >= at && search->address - at < segment.p_memsz) holds = true;
    if ((at & page_mask) < start) start = at & page_mask;
    if (at + segment.p_memsz > end) end = at + segment.p_memsz;
  }
  if (!holds) return 0;
  std::memset(search->found, 0, sizeof *search->found);
  search->found->dlfo_map_start = reinterpret_cast<void*>(start);
  search->found->dlfo_map_end = reinterpret_cast<void*>(end);
  search->found->dlfo_eh_frame = reinterpret_cast<void*>(eh_frame);
  return 1;
}

}  // namespace
}  // namespace glibc_floor

extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(
    void* address, dl_find_object* result) noexcept {
  glibc_floor::Search search{reinterpret_cast<std::uintptr_t>(address), result};
  return dl_iterate_phdr(glibc_floor::MatchObject, &search) ? 0 : -1;
}

#endif  // DLFO_STRUCT_HAS_EH_DBASE
