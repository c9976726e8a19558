// The CD-ROM extension services, one function each: registers in, one integer out.
// Failing services with a carry test leave the extension's code in the cdext_error latch.
//
// Every service loads the registers the extension expects, raises the interrupt with
// AH = 15h and the service number in AL, and turns the registers that come back into one
// result. Buffers belong to the caller; their sizes are the extension's business. A drive
// number is the DOS drive number, 0 = A:.
#ifndef TUNEBOX_CDROM_EXTENSION_H_
#define TUNEBOX_CDROM_EXTENSION_H_

#include <cstdint>

extern std::int16_t cdext_error;

std::int16_t cdext_installed();    // 1 when the extension reports drive letters
std::int16_t cdext_drive_count();  // number of CD-ROM drive letters
std::int16_t cdext_first_drive();  // drive number of the first, 0 = A:
// Hands `request` (a DeviceRequest) to the driver of `drive`; the outcome is the status
// word the driver writes into the request.
std::int16_t cdext_send_request(std::int16_t drive, void* request);

// 1501h: the drive device list into `buffer`; AX as the extension leaves it.
std::int16_t cdext_device_list(void* buffer);
// 1502h to 1504h: the disc's file names; 0, or -1 with the latch set.
std::int16_t cdext_copyright_name(std::int16_t drive, void* buffer);
std::int16_t cdext_abstract_name(std::int16_t drive, void* buffer);
std::int16_t cdext_biblio_name(std::int16_t drive, void* buffer);
// 1505h: the descriptor type byte, sign-extended (0FFh gives -1); -2 with the latch set.
std::int16_t cdext_read_vtoc(std::int16_t drive, std::uint16_t index, void* buffer);
// 1508h and 1509h: `count`, or -1 with the latch set.
std::int16_t cdext_read_sectors(std::int16_t drive, std::uint16_t count, std::int32_t start,
                                void* buffer);
std::int16_t cdext_write_sectors(std::int16_t drive, std::uint16_t count, std::int32_t start,
                                 void* buffer);
// 150Bh: 0 for a CD-ROM drive, 1 for another drive, -1 without the extension.
std::int16_t cdext_drive_check(std::int16_t drive);
// 150Ch: major version in the high byte, minor in the low byte; 0 without the extension.
std::int16_t cdext_version();
// 150Dh: one drive number a byte into `buffer`; AX as the extension leaves it.
std::int16_t cdext_drive_letters(void* buffer);
// 150Eh: the preference word in the high 16 bits (low 16 bits -1 with the latch set).
std::int32_t cdext_get_vd_pref(std::int16_t drive);
// 150Eh: 0, or -1 (latch set, or refused before the call for a primary-descriptor
// preference whose low byte is not 0).
std::int16_t cdext_set_vd_pref(std::int16_t drive, std::uint16_t preference);
// 150Fh: `driveFlags` is CL = drive, CH = copy flag; the disc format code, or -1 with the
// latch set.
std::int16_t cdext_dir_entry(std::uint16_t driveFlags, const char* path, void* buffer);

// The latch; cdext_take_error also clears it.
std::int16_t cdext_get_error();
std::int16_t cdext_take_error();

#endif  // TUNEBOX_CDROM_EXTENSION_H_
