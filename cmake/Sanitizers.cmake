# AddressSanitizer and UndefinedBehaviorSanitizer for the whole tree, errors fatal.
if(ZENTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
