# The MCI Mail setup: its logic is a plain library tested without a window,
# its form a library the setup table installs.
add_library(qor_setup_mci STATIC ${CMAKE_CURRENT_SOURCE_DIR}/mci_setup.cpp)
target_link_libraries(qor_setup_mci PUBLIC qor_setup_prefs qor_setup_channels qor_setup_common qor_admin_floor)

qor_add_test(NAME setup_mci_logic LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mci_setup_test.cpp
  LIBS qor_setup_mci qor_admin_testing qor_mcilink)

if(TARGET qor_admin_floor_forms)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  add_library(qor_setup_mci_forms STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/mci_setup_dialog.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/mci_form.cpp)
  target_link_libraries(qor_setup_mci_forms PUBLIC qor_setup_mci qor_setup_channel_forms qor_setup_common_forms
                        qor_admin_floor_forms)

  qor_add_test(NAME setup_mci_window LABEL gui
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mci_setup_dialog_test.cpp
    LIBS qor_setup_mci_forms qor_admin_testing qor_admin_forms Qt6::Test)
endif()
