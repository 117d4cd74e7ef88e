set(catalogue_fuzz_DEPS i18n)
