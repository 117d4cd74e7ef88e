set(decolorize_fuzz_DEPS terminal)
