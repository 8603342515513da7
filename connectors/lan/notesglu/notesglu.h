/* libnotesglu.so: the Notes database operations a Notes workstation's
   connector calls by name. Every call hands back the 16-bit status of the
   operation it forwards to (0 = success); the library keeps no state. */
#ifndef QOR_NOTESGLU_H
#define QOR_NOTESGLU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A Notes time value, 8 bytes. */
typedef struct NAPITIME {
  uint32_t low;
  uint32_t high;
} NAPITIME;

uint16_t NAPIOPEN(const char* path, uint16_t* handle);
uint16_t NAPICLOSE(uint16_t handle);
uint16_t NAPICREATE(const char* path, uint16_t option1, uint16_t option2);
uint16_t NAPIDELETE(const char* path);
uint16_t NAPIINIT(void);
void NAPITERM(void);
uint16_t NAPICOPY(uint16_t source, uint16_t destination, NAPITIME since, uint16_t classMask);
uint16_t NAPICOPYALLDATA(uint16_t source, uint16_t destination);
NAPITIME NAPITIMECONSTRUCT(uint32_t date, uint32_t time, uint32_t zone);
void NAPITIMECONSTANT(uint16_t kind, NAPITIME* time);

#ifdef __cplusplus
}
#endif

#endif
