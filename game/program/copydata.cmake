# Copies the demo data set's sources into the runnable folder (when there are
# any). The material texts are compiled into libraries by matc instead.
if(IS_DIRECTORY "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${DEST}" REGEX "materials/[^/]*\\.txt$" EXCLUDE)
endif()
