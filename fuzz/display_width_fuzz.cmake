set(display_width_fuzz_DEPS terminal)
