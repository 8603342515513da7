# The paging setup with its area-code and country dialogs: the logic is a
# plain library tested without a window, the forms a library the setup table
# installs.
add_library(qor_setup_paging STATIC
  ${CMAKE_CURRENT_LIST_DIR}/paging_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/area_code_setup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/country_code.cpp)
target_link_libraries(qor_setup_paging PUBLIC qor_core)

qor_add_test(NAME setup_paging_logic LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paging_setup_test.cpp ${CMAKE_CURRENT_LIST_DIR}/country_code_test.cpp
  LIBS qor_setup_paging qor_admin_floor_testing qor_pagelink)
add_dependencies(setup_paging_logic fileops)

if(TARGET qor_admin_floor_forms)
  add_library(qor_setup_paging_forms STATIC
    ${CMAKE_CURRENT_LIST_DIR}/paging_form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paging_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/area_code_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/country_code_dialog.cpp)
  target_link_libraries(qor_setup_paging_forms PUBLIC qor_setup_paging qor_setup_common_forms qor_admin_floor_forms)

  find_package(Qt6 COMPONENTS Test REQUIRED)
  qor_add_test(NAME setup_paging_window LABEL gui
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/paging_dialog_test.cpp
    LIBS qor_setup_paging_forms qor_admin_testing qor_admin_forms Qt6::Test)
endif()
