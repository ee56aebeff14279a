# The route workload's counts test drives followers along a spline.
target_link_libraries(${name} PRIVATE cb_spline)
