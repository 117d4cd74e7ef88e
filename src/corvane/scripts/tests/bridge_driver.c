/* Runs the carried scripts through the built bridge module, as the program
 * does once it has read the host configuration:
 *   bridge_driver MODULE PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP JOINED_ARGS [TRACE]
 * Exits with the bridge's result code (0, 2 or 3), or with the status the
 * scripts end the process with; 99 when the module cannot be loaded.
 * The texts are handed over as the bytes received. A C program, since an
 * interpreter cannot host the module: its interpreter would be the host's. */
#include <dlfcn.h>
#include <stdio.h>

typedef int (*ClientScriptsEntry)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    fprintf(stderr,
            "usage: %s MODULE PLUGIN_DIR IAM_TOKEN ACCOUNT_ID RESOURCE_GROUP "
            "JOINED_ARGS [TRACE]\n",
            argv[0]);
    return 99;
  }
  /* As the program loads it: its symbols stay its own. */
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  void* entry = module != NULL ? dlsym(module, "GetClientProperty") : NULL;
  if (entry == NULL) {
    fprintf(stderr, "cannot load the bridge: %s\n", dlerror());
    return 99;
  }
  ClientScriptsEntry run;
  *(void**)&run = entry;
  return run(argv[2], argv[3], argv[4], argv[5], argv[6], argc == 8 ? argv[7] : "");
}
