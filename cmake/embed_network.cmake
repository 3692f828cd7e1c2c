# Turns a network file into the C++ source that defines the engine's embedded network.
#   cmake -DNETWORK_FILE=<file.kvnn> -DLAYOUT_HEADER=network/network_layout.h
#         -DOUTPUT=<embedded_network.cpp> -P cmake/embed_network.cmake
# The file must be one the engine can evaluate exactly: the format and a version it reads (1,
# or 2 with its output bucket count), 768 inputs, the hidden size, activation and output
# buckets network_layout.h was compiled for, the scales
# 255/64/400, every weight within the bounds the integer sums rely on, and a check word
# that matches. Anything else stops the build with a message that says what is wrong, and
# no source is written; the engine never reads a file at run time.

foreach(var NETWORK_FILE LAYOUT_HEADER OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_network.cmake: ${var} is not set")
    endif()
endforeach()

function(refuse why)
    message(FATAL_ERROR "Network file ${NETWORK_FILE}: ${why}")
endfunction()

if(NOT EXISTS "${NETWORK_FILE}" OR IS_DIRECTORY "${NETWORK_FILE}")
    refuse("no such file (set KORVANE_NETWORK_FILE to the network to embed)")
endif()

# What the engine was compiled for, from the one place it is written down.
file(STRINGS "${LAYOUT_HEADER}" hidden_line REGEX "constexpr int HiddenSize = [0-9]+;")
file(STRINGS "${LAYOUT_HEADER}" activation_line
     REGEX "constexpr Activation HiddenActivation = Activation::[a-z_]+;")
file(STRINGS "${LAYOUT_HEADER}" buckets_line REGEX "constexpr int OutputBuckets = [0-9]+;")
string(REGEX MATCH "[0-9]+" engine_hidden "${hidden_line}")
string(REGEX MATCH "[0-9]+" engine_buckets "${buckets_line}")
if(NOT engine_hidden OR NOT engine_buckets)
    message(FATAL_ERROR "embed_network.cmake: cannot read HiddenSize and OutputBuckets "
                        "from ${LAYOUT_HEADER}")
endif()
string(REGEX MATCH "Activation::([a-z_]+)" activation_match "${activation_line}")
set(engine_activation_name "${CMAKE_MATCH_1}")
if(engine_activation_name STREQUAL "clipped_relu")
    set(engine_activation 0)
elseif(engine_activation_name STREQUAL "squared_clipped_relu")
    set(engine_activation 1)
else()
    message(FATAL_ERROR "embed_network.cmake: cannot read HiddenActivation from ${LAYOUT_HEADER}")
endif()

file(READ "${NETWORK_FILE}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR file_bytes "${hex_length} / 2")
if(file_bytes LESS 40)
    refuse("${file_bytes} bytes, shorter than the header")
endif()

# A little-endian field of `bytes` bytes at byte `offset`, as a non-negative number.
function(read_field out offset bytes)
    math(EXPR at "${offset} * 2")
    math(EXPR length "${bytes} * 2")
    string(SUBSTRING "${hex}" ${at} ${length} field)
    string(REGEX MATCHALL ".." pieces "${field}")
    list(REVERSE pieces)
    string(JOIN "" big_endian ${pieces})
    math(EXPR value "0x${big_endian}")
    set(${out} ${value} PARENT_SCOPE)
endfunction()

string(SUBSTRING "${hex}" 0 8 magic)
if(NOT magic STREQUAL "4b564e4e")
    refuse("does not start with KVNN")
endif()
read_field(version 4 4)
read_field(inputs 8 4)
read_field(hidden 12 4)
read_field(activation 16 4)
# Version 2 puts the output bucket count after the activation; version 1 has one bucket.
if(version EQUAL 1)
    set(buckets 1)
    set(header_bytes 32)
elseif(version EQUAL 2)
    read_field(buckets 20 4)
    set(header_bytes 36)
else()
    refuse("version ${version}; the engine reads versions 1 and 2")
endif()
math(EXPR qa_at "${header_bytes} - 12")
math(EXPR qb_at "${header_bytes} - 8")
math(EXPR output_scale_at "${header_bytes} - 4")
read_field(qa ${qa_at} 4)
read_field(qb ${qb_at} 4)
read_field(output_scale ${output_scale_at} 4)
if(NOT inputs EQUAL 768)
    refuse("${inputs} inputs; the engine has 768")
endif()
if(NOT hidden EQUAL engine_hidden)
    refuse("hidden size ${hidden}; the engine is built for ${engine_hidden} "
           "(HiddenSize in network/network_layout.h)")
endif()
if(NOT activation EQUAL engine_activation)
    refuse("activation ${activation}; the engine is built for ${engine_activation} "
           "(${engine_activation_name}, HiddenActivation in network/network_layout.h)")
endif()
if(NOT buckets EQUAL engine_buckets)
    refuse("${buckets} output buckets; the engine is built for ${engine_buckets} "
           "(OutputBuckets in network/network_layout.h)")
endif()
if(NOT qa EQUAL 255 OR NOT qb EQUAL 64 OR NOT output_scale EQUAL 400)
    refuse("scales QA ${qa}, QB ${qb}, output ${output_scale}; the engine uses 255, 64, 400")
endif()

math(EXPR input_words "768 * ${hidden}")
math(EXPR output_words "${buckets} * 2 * ${hidden}")
math(EXPR body_bytes
     "${header_bytes} + 2 * (${input_words} + ${hidden} + ${output_words}) + 4 * ${buckets}")
math(EXPR expected_bytes "${body_bytes} + 8")
if(NOT file_bytes EQUAL expected_bytes)
    refuse("${file_bytes} bytes; its header asks for ${expected_bytes} (cut short or extended)")
endif()

# FNV-1a over the body, in two 32-bit halves so that no step leaves CMake's 64-bit signed
# arithmetic: the prime is 2^40 + 435, so h * prime = h * 435 + (low half << 40).
math(EXPR body_hex_length "${body_bytes} * 2")
string(SUBSTRING "${hex}" 0 ${body_hex_length} body)
string(REGEX MATCHALL ".." body_list "${body}")
set(lo 2216829733)
set(hi 3421674724)
foreach(byte IN LISTS body_list)
    math(EXPR x "${lo} ^ 0x${byte}")
    math(EXPR t "${x} * 435")
    math(EXPR hi "(${hi} * 435 + (${t} >> 32) + (${x} << 8)) & 0xFFFFFFFF")
    math(EXPR lo "${t} & 0xFFFFFFFF")
endforeach()
read_field(check_lo ${body_bytes} 4)
math(EXPR check_hi_at "${body_bytes} + 4")
read_field(check_hi ${check_hi_at} 4)
if(NOT lo EQUAL check_lo OR NOT hi EQUAL check_hi)
    refuse("the check word does not match the contents (the file was altered or damaged)")
endif()

# A block of 16-bit words as C++ initialisers w(0xHHLL), 16 to a line, refused when a word
# matches `out_of_range` (a regular expression over the 0xHHLL form).
function(word_block out offset words out_of_range name)
    math(EXPR at "${offset} * 2")
    math(EXPR length "${words} * 4")
    string(SUBSTRING "${hex}" ${at} ${length} block)
    string(REGEX REPLACE "(..)(..)" "w(0x\\2\\1)," block "${block}")
    string(REGEX MATCH "w\\(${out_of_range}\\)" bad "${block}")
    if(bad)
        refuse("${name} ${bad} is beyond the clip bound the engine's sums rely on")
    endif()
    string(REPEAT "w\\(0x....\\)," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " block "${block}")
    string(REGEX REPLACE "\n    $" "" block "${block}")
    set(${out} "${block}" PARENT_SCOPE)
endfunction()

# Beyond +-505 (input weights and biases) and +-127 (output weights), as 16-bit words.
set(beyond_505 "0x(0[2-9a-f]..|[1-9a-e]...|f[0-9a-d]..|01f[a-f]|fe0[0-6])")
set(beyond_127 "0x(00[89a-f].|0[1-9a-f]..|[1-9a-e]...|f[0-9a-e]..|ff[0-7].|ff80)")
word_block(input_block ${header_bytes} ${input_words} "${beyond_505}" "an input weight")
math(EXPR bias_at "${header_bytes} + 2 * ${input_words}")
word_block(bias_block ${bias_at} ${hidden} "${beyond_505}" "a hidden bias")
math(EXPR output_at "${bias_at} + 2 * ${hidden}")
word_block(output_block ${output_at} ${output_words} "${beyond_127}" "an output weight")
# The output biases as signed 32-bit initialisers, one a bucket.
math(EXPR output_biases_at "${output_at} + 2 * ${output_words}")
math(EXPR last_bucket "${buckets} - 1")
set(output_biases "")
foreach(bucket RANGE ${last_bucket})
    math(EXPR at "${output_biases_at} + 4 * ${bucket}")
    read_field(bias ${at} 4)
    if(bias GREATER 2147483647)
        math(EXPR bias "${bias} - 4294967296")
    endif()
    list(APPEND output_biases "${bias}")
endforeach()
list(JOIN output_biases ", " output_biases)

get_filename_component(file_name "${NETWORK_FILE}" NAME)
set(source "// Generated by cmake/embed_network.cmake from ${file_name}; do not edit.
// The build makes it again whenever the network file changes.

#include \"network/embedded_network.h\"

namespace korvane::network {

namespace {

// Each word as the file stores it, read as a two's-complement weight.
constexpr std::int16_t w(std::uint16_t word) { return std::int16_t(word); }

}  // namespace

static_assert(HiddenSize == ${hidden}, \"the network file was embedded for another hidden size\");
static_assert(OutputBuckets == ${buckets}, \"the network file was embedded for other output buckets\");

alignas(64) const std::int16_t EmbeddedInputWeights[InputCount * HiddenSize] = {
    ${input_block}
};

alignas(64) const std::int16_t EmbeddedHiddenBiases[HiddenSize] = {
    ${bias_block}
};

alignas(64) const std::int16_t EmbeddedOutputWeights[OutputBuckets * 2 * HiddenSize] = {
    ${output_block}
};

const std::int32_t EmbeddedOutputBiases[OutputBuckets] = {${output_biases}};

}  // namespace korvane::network
")
file(WRITE "${OUTPUT}.part" "${source}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
