# Warnings are errors with every compiler; -mcx16 lets the 16-byte compare-and-exchange inline.
add_compile_options(-Wall -Wextra -Werror -mcx16)

if(SYSPROPS_SANITIZE)
  add_compile_options(-fsanitize=${SYSPROPS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SYSPROPS_SANITIZE})
endif()
