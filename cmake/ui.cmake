# The interface (ui/) is built with npm and turned into the asset table by
# tools/asset_gen. (Filled in by the build work; placeholder library for now.)
qv_library(qv_assets GLOBS tools/asset_gen/none/*.cpp LINK qv_host_core)
