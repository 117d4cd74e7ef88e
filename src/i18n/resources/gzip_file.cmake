# Compresses one catalogue into a gzip stream (run at build time by the
# catalogue rules in CMakeLists.txt). Written beside the target first so an
# interrupted build never leaves a truncated stream behind.
file(ARCHIVE_CREATE OUTPUT "${OUT}.tmp" PATHS "${IN}" FORMAT raw COMPRESSION GZip)
file(RENAME "${OUT}.tmp" "${OUT}")
