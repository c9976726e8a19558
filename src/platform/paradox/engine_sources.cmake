# The table engine's sources, named once: the engine's library and the fuzz target (a
# project of its own, built with clang) both build from this list.
set(TUNEBOX_PARADOX_SOURCES
  blob_file.cpp
  block_index.cpp
  block_index_file.cpp
  codec.cpp
  header.cpp
  journal.cpp
  memory_file_layer.cpp
  pager.cpp
  pager_cache.cpp
  pager_commit.cpp
  pager_recovery.cpp
  pager_state.cpp
  pager_files.cpp
  posix_file_layer.cpp
  record_sort.cpp
  status.cpp
  table.cpp
  table_check.cpp
  table_files.cpp
  table_format.cpp
  table_index.cpp
  table_records.cpp
  table_scan.cpp
)
