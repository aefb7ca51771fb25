# Compiles the configured .rc with windres and looks inside the result for
# what Explorer's Properties > Details page and the taskbar will show.
#   -DWINDRES=  -DRC_FILE=  -DICON_FILE=  -DOUTPUT=  -DVERSION=
#   -DPREPROCESSOR=  (optional: a C compiler to run as windres' preprocessor)

if(NOT WINDRES)
    message(FATAL_ERROR
        "x86_64-w64-mingw32-windres was not found when the build was configured; "
        "install binutils-mingw-w64-x86-64 and configure again")
endif()

set(_preprocess "")
if(PREPROCESSOR)
    # windres passes no flags of its own to a preprocessor it is given.
    set(_preprocess --preprocessor=${PREPROCESSOR}
        --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED)
endif()
execute_process(
    COMMAND "${WINDRES}" ${_preprocess} -O res -i "${RC_FILE}" -o "${OUTPUT}"
    RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "windres could not compile ${RC_FILE}")
endif()
file(READ "${OUTPUT}" _res HEX)

set(_failures "")

# Version strings are stored as UTF-16LE, which is each ASCII byte followed
# by a zero byte.
function(utf16_hex text out)
    string(HEX "${text}" _hex)
    string(REGEX REPLACE "(..)" "\\100" _hex "${_hex}")
    set(${out} "${_hex}" PARENT_SCOPE)
endfunction()

foreach(_pair IN ITEMS
        "FileDescription=KAVRO MERGER"
        "FileVersion=${VERSION}"
        "InternalName=ruvodavedor"
        "OriginalFilename=ruvodavedor.exe"
        "ProductName=ruvodavedor"
        "ProductVersion=${VERSION}")
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _key)
    list(GET _pair 1 _value)
    # A value follows its key after the key's terminating zero and padding to
    # a four-byte boundary, so match key, value and the gap between.
    utf16_hex("${_key}" _key_hex)
    utf16_hex("${_value}" _value_hex)
    string(REGEX MATCH "${_key_hex}0000(0000)?${_value_hex}0000" _found "${_res}")
    if(NOT _found)
        list(APPEND _failures "string ${_key} is not \"${_value}\"")
    endif()
endforeach()

utf16_hex("040904B0" _block_hex)
if(NOT _res MATCHES "${_block_hex}")
    list(APPEND _failures "no US English, Unicode string block 040904B0")
endif()
utf16_hex("Translation" _translation_hex)
if(NOT _res MATCHES "${_translation_hex}0000(0000)?0904b004")
    list(APPEND _failures "Translation is not 0x409, 1200")
endif()

# VS_FIXEDFILEINFO: signature and struct version, then file and product
# version as four 16-bit numbers, each pair stored high word first.
string(REPLACE "." ";" _numbers "${VERSION}")
list(LENGTH _numbers _count)
while(_count LESS 4)
    list(APPEND _numbers 0)
    math(EXPR _count "${_count} + 1")
endwhile()
set(_fixed "")
foreach(_index IN ITEMS 1 0 3 2)
    list(GET _numbers ${_index} _number)
    math(EXPR _number "${_number}" OUTPUT_FORMAT HEXADECIMAL)
    string(REGEX REPLACE "^0x" "" _number "${_number}")
    string(LENGTH "${_number}" _digits)
    while(_digits LESS 4)
        string(PREPEND _number "0")
        math(EXPR _digits "${_digits} + 1")
    endwhile()
    string(REGEX REPLACE "^(..)(..)$" "\\2\\1" _number "${_number}")
    string(APPEND _fixed "${_number}")
endforeach()
string(TOLOWER "bd04effe00000100${_fixed}${_fixed}" _fixed)
if(NOT _res MATCHES "${_fixed}")
    list(APPEND _failures "FILEVERSION/PRODUCTVERSION are not ${VERSION} (looked for ${_fixed})")
endif()

# Each image of the .ico must have been copied in whole; a wrong path or a
# stale file would show here.
file(READ "${ICON_FILE}" _ico HEX)
function(read_le32 hex byte_offset out)
    math(EXPR _at "(${byte_offset}) * 2")
    string(SUBSTRING "${hex}" ${_at} 8 _word)
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" _word "${_word}")
    math(EXPR _word "0x${_word}")
    set(${out} ${_word} PARENT_SCOPE)
endfunction()
string(SUBSTRING "${_ico}" 8 4 _images)
string(REGEX REPLACE "^(..)(..)$" "\\2\\1" _images "${_images}")
math(EXPR _images "0x${_images}")
if(_images EQUAL 0)
    list(APPEND _failures "${ICON_FILE} holds no images")
endif()
math(EXPR _last "${_images} - 1")
foreach(_image RANGE ${_last})
    math(EXPR _entry "6 + 16 * ${_image}")
    read_le32("${_ico}" "${_entry} + 8" _size)
    read_le32("${_ico}" "${_entry} + 12" _offset)
    math(EXPR _at "${_offset} * 2")
    math(EXPR _length "${_size} * 2")
    string(SUBSTRING "${_ico}" ${_at} ${_length} _bytes)
    string(FIND "${_res}" "${_bytes}" _where)
    if(_where EQUAL -1)
        math(EXPR _number "${_image} + 1")
        list(APPEND _failures "icon image ${_number} of ${_images} is not in the resource")
    endif()
endforeach()

if(_failures)
    list(JOIN _failures "\n  " _failures)
    message(FATAL_ERROR "${OUTPUT}:\n  ${_failures}")
endif()
