// A run-time module whose frame an exception thrown by the callback passes
// through: the unwinder must find this module's tables too.
extern "C" __attribute__((visibility("default"))) int CorvaneCallThrough(int (*callback)(int),
                                                                         int value) {
  return callback(value) + 1;
}
