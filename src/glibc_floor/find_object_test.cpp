#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef DLFO_STRUCT_HAS_EH_DBASE

namespace glibc_floor {
namespace {

using FindObject = int (*)(void*, dl_find_object*);

// glibc's own lookup, the measure of ours where glibc has one (2.35 and later).
FindObject GlibcFindObject() {
  return reinterpret_cast<FindObject>(dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35"));
}

void* CallThroughModule() {
  static void* const handle = dlopen(CORVANE_CALL_THROUGH_MODULE, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

int a_variable_of_the_program = 1;

[[gnu::noinline]] int AFunctionOfTheProgram(int x) { return x + a_variable_of_the_program; }

TEST(FindObject, TheStaticUnwinderCallsOurs) {
  if (GlibcFindObject() == nullptr) GTEST_SKIP() << "glibc has no _dl_find_object of its own";
  // Without ours in the link, the name would stand for glibc's.
  EXPECT_NE(reinterpret_cast<void*>(&_dl_find_object), reinterpret_cast<void*>(GlibcFindObject()));
}

TEST(FindObject, AnswersAsGlibcDoes) {
  ASSERT_NE(CallThroughModule(), nullptr) << dlerror();
  std::vector<char> heap(1 << 20);
  int on_the_stack = 0;
  struct Case {
    const char* where;
    void* address;
    bool mapped;  // inside a segment of a loaded object
  };
  const Case cases[] = {
      {"the program's code", reinterpret_cast<void*>(&AFunctionOfTheProgram), true},
      {"the program's data", &a_variable_of_the_program, true},
      {"libc", dlsym(RTLD_DEFAULT, "getpid"), true},
      {"the loader", dlsym(RTLD_DEFAULT, "__tls_get_addr"), true},
      {"a module loaded later", dlsym(CallThroughModule(), "CorvaneCallThrough"), true},
      {"the heap", heap.data() + heap.size() / 2, false},
      {"the stack", &on_the_stack, false},
      {"null", nullptr, false},
  };
  const FindObject glibc = GlibcFindObject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(c.address != nullptr || !c.mapped) << dlerror();
    dl_find_object ours = {};
    const int found = _dl_find_object(c.address, &ours);
    EXPECT_EQ(found, c.mapped ? 0 : -1);
    if (found == 0) {
      EXPECT_LE(ours.dlfo_map_start, c.address);
      EXPECT_GT(ours.dlfo_map_end, c.address);
      EXPECT_NE(ours.dlfo_eh_frame, nullptr);
    }
    if (glibc == nullptr) continue;
    dl_find_object theirs = {};
    ASSERT_EQ(glibc(c.address, &theirs), found);
    if (found != 0) continue;
    // The unwind table is what the unwinder reads: it must be glibc's.
    EXPECT_EQ(ours.dlfo_eh_frame, theirs.dlfo_eh_frame);
    // The bounds it does not read. Ours span the whole object; arm64 glibc
    // run under qemu-user answers for the program with the one segment that
    // holds the address, so there ours need only hold glibc's.
    EXPECT_LE(ours.dlfo_map_start, theirs.dlfo_map_start);
    EXPECT_GE(ours.dlfo_map_end, theirs.dlfo_map_end);
#ifdef __x86_64__
    EXPECT_EQ(ours.dlfo_map_start, theirs.dlfo_map_start);
    EXPECT_EQ(ours.dlfo_map_end, theirs.dlfo_map_end);
#endif
  }
}

// Unwinding: exceptions thrown a few frames down, through frames of the
// program, of a loaded module and of libc, with objects to destroy on the way.
int destroyed = 0;

struct CountsItsEnd {
  std::string name;
  ~CountsItsEnd() { ++destroyed; }
};

[[gnu::noinline]] int ThrowBelow(int depth) {
  // Not a literal prepended to a temporary: GCC 12 at -O3 warns falsely of it.
  std::string name = "frame ";
  name += std::to_string(depth);
  CountsItsEnd local{name};
  if (depth == 0) throw std::runtime_error("from the bottom");
  return ThrowBelow(depth - 1) + static_cast<int>(local.name.size());
}

int ThrowFromCallback(int depth) { return ThrowBelow(depth); }

int ThrowFromComparison(const void*, const void*) {
  ThrowBelow(1);
  return 0;
}

TEST(FindObject, ExceptionsUnwindThroughEveryKindOfFrame) {
  ASSERT_NE(CallThroughModule(), nullptr) << dlerror();
  using CallThrough = int (*)(int (*)(int), int);
  const auto call_through =
      reinterpret_cast<CallThrough>(dlsym(CallThroughModule(), "CorvaneCallThrough"));
  ASSERT_NE(call_through, nullptr) << dlerror();
  struct Case {
    const char* through;
    int (*run)(CallThrough);
    int frames;  // frames whose objects end on the way up
  };
  const Case cases[] = {
      {"the program", [](CallThrough) { return ThrowBelow(4); }, 5},
      {"a loaded module", [](CallThrough call) { return call(ThrowFromCallback, 3); }, 4},
      {"libc's qsort",
       [](CallThrough) {
         int items[] = {3, 1, 2};
         qsort(items, 3, sizeof items[0], ThrowFromComparison);
         return 0;
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.through);
    destroyed = 0;
    std::string caught;
    try {
      c.run(call_through);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_EQ(caught, "from the bottom");
    EXPECT_EQ(destroyed, c.frames);
  }
}

}  // namespace
}  // namespace glibc_floor

#endif  // DLFO_STRUCT_HAS_EH_DBASE
