# The Windows suite, run under Wine through CMAKE_CROSSCOMPILING_EMULATOR. GoogleTest is built
# for Windows from Debian's own source.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The contract of FileSystem.h, the same tests as on Linux; the folder the Wine user may not
# write and the empty drive they need are made on the Unix side by store_wine_test.sh.
add_executable(store_test store_reader_test.cpp store_writer_test.cpp store_windows_test.cpp
                          store_contract_test.cpp store_virtual_test.cpp store_calls_test.cpp
                          store_windows_calls_test.cpp store_unread_test.cpp)
target_link_libraries(store_test PRIVATE store test_support gtest_main project_warnings)
add_test(NAME store_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/store_wine_test.sh $<TARGET_FILE:store_test>)
set_tests_properties(store_test PROPERTIES TIMEOUT 180 LABELS store)

# Holds a file as another program does (the game, a scanner), for the tests of the real program;
# linked statically, so that it runs without the program's DLLs.
add_executable(hold_file e2e/hold_file.cpp)
target_link_libraries(hold_file PRIVATE project_warnings)
target_link_options(hold_file PRIVATE -static)
target_compile_definitions(store_test PRIVATE HOLD_FILE="Z:$<TARGET_FILE:hold_file>")
add_dependencies(store_test hold_file)

# The same bytes decode and encode as expected, and alike here and on Linux (text_corpus_test.sh).
add_executable(text_corpus text_corpus.cpp)
target_link_libraries(text_corpus PRIVATE ui project_warnings)

# Widget tests on Qt's offscreen platform, with the IPA fonts. Under Wine the Linux folders are
# on drive Z:.
set(SCREENSHOT_DIR Z:${CMAKE_BINARY_DIR}/screenshots)
foreach(name main_window_test dangerous_window_test keyboard_test text_fit_test text_rules_test
             qt_japanese_test message_lines_test)
    add_executable(${name} widgets/${name}.cpp widgets/WidgetTest.h)
    target_include_directories(${name} PRIVATE widgets)
    target_compile_definitions(${name} PRIVATE FIXTURE_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
                                               SCREENSHOT_DIR="${SCREENSHOT_DIR}")
    target_link_libraries(${name} PRIVATE ui test_support Qt6::Test project_warnings)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS widgets
                         ENVIRONMENT "WINEQT_QPA_PLATFORM=offscreen")
endforeach()

# The folder chooser's columns at 96 and 144 dpi, under a Japanese locale as on Japanese Windows.
add_executable(chooser_columns_test widgets/chooser_columns_test.cpp widgets/WidgetTest.h)
target_include_directories(chooser_columns_test PRIVATE widgets)
target_compile_definitions(chooser_columns_test PRIVATE FIXTURE_DIR="" SCREENSHOT_DIR="${SCREENSHOT_DIR}")
target_link_libraries(chooser_columns_test PRIVATE ui test_support Qt6::Test project_warnings)
set_target_properties(chooser_columns_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_CURRENT_BINARY_DIR}/qt_japanese) # with Qt's Japanese texts beside it
foreach(scale 1 1.5)
    add_test(NAME chooser_columns_test@${scale}x COMMAND chooser_columns_test)
    set_tests_properties(chooser_columns_test@${scale}x PROPERTIES TIMEOUT 60 LABELS widgets
                         FIXTURES_REQUIRED japanese_locale ENVIRONMENT
                         "WINEQT_QPA_PLATFORM=offscreen;WINEQT_SCALE_FACTOR=${scale};LOCPATH=${CMAKE_CURRENT_BINARY_DIR}/locale;LC_ALL=ja_JP.UTF-8")
endforeach()

# The chooser leaves Qt's own settings in the registry as it found them.
add_executable(chooser_history_test widgets/chooser_history_test.cpp widgets/WidgetTest.h)
target_include_directories(chooser_history_test PRIVATE widgets)
target_compile_definitions(chooser_history_test PRIVATE FIXTURE_DIR="" SCREENSHOT_DIR="${SCREENSHOT_DIR}")
target_link_libraries(chooser_history_test PRIVATE ui test_support Qt6::Test project_warnings)
add_test(NAME chooser_history_test COMMAND chooser_history_test)
set_tests_properties(chooser_history_test PROPERTIES TIMEOUT 60 LABELS widgets
                     ENVIRONMENT "WINEQT_QPA_PLATFORM=offscreen")

# A read-only file of the player's and one of another account's under Program Files: what the box
# advises, and no copy made.
add_executable(read_only_box_test widgets/read_only_box_test.cpp widgets/WidgetTest.h)
target_include_directories(read_only_box_test PRIVATE widgets)
target_compile_definitions(read_only_box_test PRIVATE FIXTURE_DIR="Z:${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
                                                      SCREENSHOT_DIR="${SCREENSHOT_DIR}")
target_link_libraries(read_only_box_test PRIVATE ui test_support Qt6::Test project_warnings)
add_test(NAME read_only_box_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/others_file_test.sh
                 $<TARGET_FILE:read_only_box_test>)
set_tests_properties(read_only_box_test PROPERTIES TIMEOUT 120 LABELS widgets
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Qt's Japanese texts beside this test alone, as beside the player's yplconfig.exe.
set_target_properties(qt_japanese_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                      ${CMAKE_CURRENT_BINARY_DIR}/qt_japanese)
file(COPY /usr/share/qt6/translations/qtbase_ja.qm
     DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/qt_japanese/translations)

# The bundled font left out where Windows has a Japanese UI font: the system's IPA fonts, as Wine
# finds them through fontconfig, under a Japanese locale (where Windows and Qt's Windows
# platform list them by their Japanese names) and under the C locale.
add_executable(bundled_font_test widgets/bundled_font_test.cpp)
target_link_libraries(bundled_font_test PRIVATE ui Qt6::Test project_warnings)
add_test(NAME japanese_locale
         COMMAND sh -c "rm -rf locale && mkdir locale && localedef -i ja_JP -f UTF-8 locale/ja_JP.UTF-8")
set_tests_properties(japanese_locale PROPERTIES FIXTURES_SETUP japanese_locale LABELS widgets)
foreach(case "ja|LOCPATH=${CMAKE_CURRENT_BINARY_DIR}/locale\;LC_ALL=ja_JP.UTF-8" "c|LC_ALL=C.UTF-8")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 environment)
    add_test(NAME bundled_font_${name} COMMAND bundled_font_test)
    set_tests_properties(bundled_font_${name} PROPERTIES TIMEOUT 60 LABELS widgets
                         FIXTURES_REQUIRED japanese_locale
                         ENVIRONMENT "${environment};YPL_BUNDLED_FONT=not wanted")
endforeach()

file(GLOB fuzz_seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/*)
add_test(NAME text_corpus
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/text_corpus_test.sh $<TARGET_FILE:text_corpus>
                 ${fuzz_seeds})
set_tests_properties(text_corpus PROPERTIES TIMEOUT 120 LABELS store
                     SKIP_RETURN_CODE 77)

# The real yplconfig.exe, from the player's zip, under Wine on the X display, driven with xdotool.
foreach(case ok esc help command-line dangerous upper-case read-only hold-moment hold-long
             held-at-start in-place virtual-store virtual-store-new)
    add_test(NAME program_${case}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine_test.sh ${case}
                     ${CMAKE_BINARY_DIR}/zip/yplconfig $<TARGET_FILE:hold_file>)
    set_tests_properties(program_${case} PROPERTIES RESOURCE_LOCK x_display TIMEOUT 120
                         LABELS program)
endforeach()

# The player's zip: every binary in it with the full texts of its licences.
add_test(NAME zip_licences COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/zip_licence_test.py
                                   ${CMAKE_BINARY_DIR}/yplconfig-windows-x64.zip)
set_tests_properties(zip_licences PROPERTIES TIMEOUT 60 LABELS package)

# The zip's README.txt as laid out, naming the player's own folder the program writes into.
add_test(NAME zip_readme COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/zip_readme_test.py
                                 ${CMAKE_BINARY_DIR}/yplconfig-windows-x64.zip)
set_tests_properties(zip_readme PROPERTIES TIMEOUT 60 LABELS package)

# The zip's yplconfig.exe with its application manifest.
add_test(NAME exe_manifest COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/exe_manifest_test.py
                                   ${CMAKE_BINARY_DIR}/zip/yplconfig/yplconfig.exe)
set_tests_properties(exe_manifest PROPERTIES TIMEOUT 60 LABELS package)
