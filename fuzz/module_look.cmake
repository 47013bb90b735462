vnt_add_fuzz_target(module_look LINKS VntPlatform)
target_include_directories(fuzz_module_look PRIVATE ${CMAKE_SOURCE_DIR}/Platform/src)
