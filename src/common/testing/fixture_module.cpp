// A tiny run-time module for the tests of loading modules carried in memory;
// built twice with different answers.
extern "C" __attribute__((visibility("default"))) int CorvaneFixtureAnswer() {
  return CORVANE_FIXTURE_ANSWER;
}
