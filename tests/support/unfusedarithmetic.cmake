# SPDX-License-Identifier: GPL-3.0-or-later
# The module's arithmetic is rounded after every operation, as the engine's
# checks across platforms assume: its machine code holds no fused
# multiply-add (GCC fuses a*b+c on aarch64 unless built -ffp-contract=off),
# while it does hold floating-point multiplications.
#   cmake -DOBJDUMP=<the target's objdump> -DMODULE=<module> -DLISTING=<scratch file> -P unfusedarithmetic.cmake
get_filename_component(folder "${LISTING}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${MODULE}" OUTPUT_FILE "${LISTING}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${MODULE}")
endif()
# aarch64: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls; x86-64: vfmadd..., vfnmsub...
file(STRINGS "${LISTING}" fused REGEX "\t(v?fn?m(add|sub)[a-z0-9]*|fml[as])[ \t]")
file(STRINGS "${LISTING}" multiplications REGEX "\t(fmul|v?mul[sp]d)[ \t]")
list(LENGTH fused fusedCount)
list(LENGTH multiplications multiplicationCount)
message("${MODULE}: ${multiplicationCount} floating-point multiplications, ${fusedCount} fused multiply-adds")
if(multiplicationCount EQUAL 0)
  message(FATAL_ERROR "no floating-point multiplication found: not the module's code?")
endif()
if(NOT fusedCount EQUAL 0)
  list(SUBLIST fused 0 5 firstFused)
  list(JOIN firstFused "\n" shown)
  message(FATAL_ERROR "fused multiply-adds in the module, e.g.\n${shown}")
endif()
