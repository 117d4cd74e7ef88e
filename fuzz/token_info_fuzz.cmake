set(token_info_fuzz_DEPS core_config)
