# SPDX-License-Identifier: GPL-3.0-or-later
# The optional sanitized build: AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer
# compiled into every target of ours, for a second run of the whole suite.
option(ZAJIC_SANITIZE "Build with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer" OFF)

if(ZAJIC_SANITIZE)
    # Undefined behaviour stops the program at its first report, so a test cannot pass over one.
    set(ZAJIC_SANITIZER_FLAGS
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${ZAJIC_SANITIZER_FLAGS})
    add_link_options(${ZAJIC_SANITIZER_FLAGS})
endif()
