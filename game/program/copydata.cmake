# Copies the demo data set's sources into the runnable folder (when there are any).
if(IS_DIRECTORY "${SOURCE}")
  file(COPY "${SOURCE}/" DESTINATION "${DEST}")
endif()
