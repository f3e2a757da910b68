# Processes start through the C library's spawn only: no library of ours
# forks by hand (vfork), and the install library, where the archiver starts,
# makes no raw system call, whose kernel layouts (signal sets, sigaction)
# differ between architectures. Fails naming the library and the symbol.
#
#   cmake -DNM=<nm> -DCHECKS="<library>=<symbol>,<symbol>;..." -P tests/no_raw_process_start.cmake
if(NOT NM OR NOT CHECKS)
  message(FATAL_ERROR "NM and CHECKS must be set")
endif()

set(found "")
foreach(check IN LISTS CHECKS)
  string(REPLACE "=" ";" parts "${check}")
  list(GET parts 0 library)
  list(GET parts 1 symbols)
  string(REPLACE "," ";" symbols "${symbols}")
  execute_process(COMMAND "${NM}" -u "${library}" OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  foreach(symbol IN LISTS symbols)
    if(undefined MATCHES "(^|\n) *U ${symbol}(@[^\n]*)?\n")
      list(APPEND found "${library}: ${symbol}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "a process is started by hand:\n  ${lines}")
endif()
