// Counts the calls to the allocator of a process it is preloaded into:
//   cc -O2 -shared -fPIC -o /tmp/malloc_count.so scripts/malloc_count.c -ldl
//   LD_PRELOAD=/tmp/malloc_count.so some-program
// At exit it writes the totals to standard error (or to the file named by
// MALLOC_COUNT_OUT). A program can read them while it runs through the
// function malloc_count_read, found with dlsym; bench/small_chain_bench.cpp
// does. Used by scripts/malloc-count.sh for the allocations per small chain.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static atomic_ulong allocations;  // malloc, calloc, realloc of nothing, aligned allocations
static atomic_ulong reallocations;
static atomic_ulong frees;  // of a pointer other than null

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);

// dlsym itself may call calloc before real_calloc is known: served from here.
static char early[4096];
static size_t earlyUsed;

static void* earlyAlloc(size_t size) {
  size = (size + 15) & ~(size_t)15;
  if (earlyUsed + size > sizeof early) abort();
  void* p = early + earlyUsed;
  earlyUsed += size;
  return p;
}

static int isEarly(void* p) {
  return (char*)p >= early && (char*)p < early + sizeof early;
}

static void init(void) {
  static int busy;
  if (real_malloc != NULL || busy) return;
  busy = 1;
  real_calloc = dlsym(RTLD_NEXT, "calloc");
  real_malloc = dlsym(RTLD_NEXT, "malloc");
  real_realloc = dlsym(RTLD_NEXT, "realloc");
  real_free = dlsym(RTLD_NEXT, "free");
  real_posix_memalign = dlsym(RTLD_NEXT, "posix_memalign");
  real_aligned_alloc = dlsym(RTLD_NEXT, "aligned_alloc");
  busy = 0;
}

void malloc_count_read(unsigned long* allocated, unsigned long* reallocated, unsigned long* freed) {
  *allocated = atomic_load(&allocations);
  *reallocated = atomic_load(&reallocations);
  *freed = atomic_load(&frees);
}

void* malloc(size_t size) {
  init();
  if (real_malloc == NULL) return earlyAlloc(size);
  atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
  return real_malloc(size);
}

void* calloc(size_t count, size_t size) {
  init();
  if (real_calloc == NULL) {
    void* p = earlyAlloc(count * size);
    memset(p, 0, count * size);
    return p;
  }
  atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
  return real_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  init();
  if (p == NULL) {
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
  } else {
    atomic_fetch_add_explicit(&reallocations, 1, memory_order_relaxed);
  }
  return real_realloc(p, size);
}

void free(void* p) {
  if (p == NULL || isEarly(p)) return;
  init();
  atomic_fetch_add_explicit(&frees, 1, memory_order_relaxed);
  real_free(p);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  init();
  atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
  return real_posix_memalign(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  init();
  atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
  return real_aligned_alloc(alignment, size);
}

__attribute__((destructor)) static void report(void) {
  const char* path = getenv("MALLOC_COUNT_OUT");
  FILE* out = path != NULL ? fopen(path, "w") : stderr;
  if (out == NULL) return;
  fprintf(out, "allocations %lu reallocations %lu frees %lu\n", atomic_load(&allocations),
          atomic_load(&reallocations), atomic_load(&frees));
  if (out != stderr) fclose(out);
}
