// The readable form of compiled materials, for the material compiler: one
// line a record, a keyword first. Texts are quoted, with \\, \" and \xHH for
// any byte outside printable ASCII; numbers are decimal or 0x hexadecimal,
// constants' floats are printed so that they read back to the same bits.
//
//   material "Water"           starts a material; "end" closes it
//   description "text"         of the material, method or pass last started
//   method "geForce2"          userslots N
//   pass ["name"]              state INDEX VALUE  (the pass's base states)
//   stage                      state INDEX VALUE, texture "name" (the stage's)
//   fvf CODE                   a fixed-function pass's vertex format
//   vertexshader VERSION       then: source "text", float "name" a b c d,
//   pixelshader VERSION              int "name" a b c d, bool "name" v
//
// Lines starting with # and blank lines are skipped. Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>

struct MaterialBuilder;

// Prints the builder's description as one material block.
bool mattext_Print(const MaterialBuilder* builder, FILE* out);
// Parses the next material block from text at *position (moved past it) into
// builder (reset first). 1 read, 0 no more blocks, -1 an error, described in
// error (room bytes) with its line number.
int mattext_Parse(MaterialBuilder* builder, const char* text, uint32_t length, uint32_t* position, int* line,
                  char* error, int room);
