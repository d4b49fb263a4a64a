/*
 * libwtclient: the tag client of "Asuan" lines. The station loads it at run time from the host
 * executable's folder and calls the eleven operations below, which carry the OPC client
 * interface the station was written for over Modbus TCP (libmodbus). This header is shared by
 * the library and by the station's binding.
 *
 * Server, items and values
 *   - A server name is "host:port" (a name or an IPv4 address; "[v6-address]:port" for IPv6);
 *     a bare "host" means the Modbus port 502.
 *   - An item name is a holding-register address, 0 to 65535, in decimal: "100". "name[n]"
 *     names the register at address + n: "200[3]" is register 203. Blanks around the name
 *     and its parts are ignored; anything else is not an item.
 *   - A plain item reads as the register's value in decimal text, 0 included ("0", "1", "513").
 *   - An indexed item ("name[n]") is a character register: it holds one character code in its
 *     value. Its text is empty for 0 (an unused register: no character), the code in decimal
 *     for 1 to 255, and for 256 and above, where the register holds packed text (two 8-bit
 *     characters, high byte first, as PLCs store strings), those characters themselves, NUL
 *     bytes left out: 0x4100 reads "A", 0x4142 reads "AB".
 *   - A write takes decimal text, blanks around it ignored: 0 to 65535, or -32768 to -1 as its
 *     16-bit two's complement. Anything else is refused and nothing is written.
 *
 * What the server lists
 *   A Modbus server cannot be browsed. The items it lists are the holding registers it serves
 *   consecutively from address 0: NumberOfOPCItems finds the end of that run with block reads
 *   (up to 125 registers a read, then a bisection of the block where the server first refuses
 *   an address), and GetOPCItemName names item i by its address, i. A server that does not
 *   serve register 0 lists no item.
 *
 * Handles and failures
 *   Connection, group and item handles are positive and never reused within a process; a
 *   handle of another connection, or one already removed, is refused. Every operation returns
 *   -1 on failure (ConnectOPC: the connection handle -1), 0 or a handle on success, and leaves
 *   the reason for GetOPCLastError and its kind for GetOPCLastErrorKind on the calling thread.
 *   The kind tells a caller whether trying again can help: a server name that is not
 *   "host:port" or names no host is WTCLIENT_ERROR_INVALID and stays so, while a server that
 *   refuses the connection, does not answer in time or cannot be routed to is
 *   WTCLIENT_ERROR_UNREACHABLE and may answer later.
 *
 * Time-outs and lost connections
 *   Every Modbus request, the connection included, gives up after 500 ms (the environment
 *   variable WTCLIENT_TIMEOUT_MS, 10 to 60000, changes it), so a slow or silent server makes
 *   calls fail instead of hanging. After a time-out the connection's pending input is flushed;
 *   a late reply cannot be taken for a later request's (Modbus TCP transaction ids). A dropped
 *   connection makes that call fail and every later call on it fail at once: the library never
 *   reconnects by itself; the caller disconnects and connects again.
 *
 * Threads
 *   Calls may come from any thread; each connection serves one call at a time.
 */
#ifndef WTCLIENT_H
#define WTCLIENT_H

#include <stdint.h>

#if defined(WTCLIENT_BUILD)
#define WTCLIENT_API __attribute__((visibility("default")))
#else
#define WTCLIENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The result of a failed call. */
#define WTCLIENT_FAILURE (-1)
/* Kinds of failure (GetOPCLastErrorKind). */
#define WTCLIENT_ERROR_NONE 0
/* The call itself cannot succeed: a server name that is not "host:port" or whose host does not
 * exist, a handle unknown or removed, an item name, value or buffer refused. */
#define WTCLIENT_ERROR_INVALID 1
/* The server could not be reached or did not answer: the connection refused, timed out or
 * without a route, its host name not resolved for now, a request unanswered, the connection
 * lost. The same call may succeed later (after a new connection, for a lost one). */
#define WTCLIENT_ERROR_UNREACHABLE 2
/* The server answered but refused the request (a Modbus exception: an address or value it
 * does not take), or its reply made no sense. */
#define WTCLIENT_ERROR_SERVER 3

/* Qualities of a read (OPC quality codes): good, or bad through a communication failure. */
#define WTCLIENT_QUALITY_GOOD 192
#define WTCLIENT_QUALITY_COMM_FAILURE 24

/* Connects to the Modbus TCP server `server` ("host:port"). `machine` names the computer of an
 * OPC server and is not used (Modbus servers are named by their own address); `buffering`
 * (-1 = on) is accepted and has no effect: every read asks the device. Returns the connection
 * handle, -1 on failure: WTCLIENT_ERROR_INVALID for a name that is not "host:port" or a host
 * that does not exist, WTCLIENT_ERROR_UNREACHABLE when nobody answers at that address. */
WTCLIENT_API int32_t ConnectOPC(const char *machine, const char *server, int32_t buffering);

/* Adds a group to a connection. `name` may be empty or null. `updateRate` (ms) and `deadBand`
 * (percent) are in/out and may be null: reads are synchronous device reads, so the rate stays
 * as given and the dead band is not applied. Returns the group handle, -1 on failure. */
WTCLIENT_API int32_t AddOPCGroup(int32_t connection, const char *name, int32_t *updateRate, float *deadBand);

/* The number of items the server lists (see "What the server lists"), -1 on failure. Asks the
 * server each time. */
WTCLIENT_API int32_t NumberOfOPCItems(int32_t connection);

/* Copies the name of the listed item `index` (0-based, below the count of the last
 * NumberOfOPCItems, which is asked for first when it never was) into `name`, NUL-terminated,
 * at most `size` bytes with the NUL. Returns the name's length, -1 on failure (no such item,
 * buffer too small). */
WTCLIENT_API int32_t GetOPCItemName(int32_t connection, int32_t index, char *name, int32_t size);

/* Adds the item `name` to a group. The server must serve the register: it is read once (and
 * not at all, the call failing at once, while the connection's last request went unanswered:
 * a set-up of many items costs one time-out, not one each). Returns the item handle, -1 on
 * failure. */
WTCLIENT_API int32_t AddOPCItem(int32_t connection, int32_t group, const char *name);

/* Reads an item from the device: its text (see "Server, items and values") into `value`,
 * NUL-terminated, at most `size` bytes with the NUL (16 always suffice); the time of the read
 * as a file time (100 ns units since 1601-01-01 UTC) into `timestamp`; the quality into
 * `quality` (either may be null). On failure `value` is empty, the quality is a communication
 * failure, and the result is -1; 0 on success. */
WTCLIENT_API int32_t ReadOPCItem(
    int32_t connection, int32_t group, int32_t item, char *value, int32_t size, int64_t *timestamp, int32_t *quality);

/* Converts a file time into an OLE date (days since 1899-12-30, the fraction being the time of
 * day) in local time. Returns 0, -1 when `date` is null or the time cannot be represented. */
WTCLIENT_API int32_t ConvertFileTimeToVBDate(int64_t fileTime, double *date);

/* Writes the decimal text `value` to an item's register. `reserved` must be 0 (the OPC write's
 * synchronous mode). Returns 0, -1 on failure (nothing written when the text is refused). */
WTCLIENT_API int32_t WriteOPCItem(int32_t connection, int32_t group, int32_t item, const char *value, int32_t reserved);

/* Removes an item from its group. Returns 0, -1 on failure. */
WTCLIENT_API int32_t RemoveOPCItem(int32_t connection, int32_t group, int32_t item);

/* Removes a group and any item still in it. Returns 0, -1 on failure. */
WTCLIENT_API int32_t RemoveOPCGroup(int32_t connection, int32_t group);

/* Closes a connection and forgets its groups and items. Returns 0, -1 on failure. */
WTCLIENT_API int32_t DisconnectOPC(int32_t connection);

/* Not one of the eleven: the reason of the calling thread's last failure, NUL-terminated, at
 * most `size` bytes with the NUL. Returns its full length. A caller that does not find it in a
 * library goes without the reasons. */
WTCLIENT_API int32_t GetOPCLastError(char *text, int32_t size);

/* Not one of the eleven: the kind of the calling thread's last failure (WTCLIENT_ERROR_*), 0
 * before any. A caller that does not find it in a library cannot tell the kinds apart. */
WTCLIENT_API int32_t GetOPCLastErrorKind(void);

/* The operations' types, for a caller that resolves them by name. */
typedef int32_t (*ConnectOPC_t)(const char *, const char *, int32_t);
typedef int32_t (*AddOPCGroup_t)(int32_t, const char *, int32_t *, float *);
typedef int32_t (*NumberOfOPCItems_t)(int32_t);
typedef int32_t (*GetOPCItemName_t)(int32_t, int32_t, char *, int32_t);
typedef int32_t (*AddOPCItem_t)(int32_t, int32_t, const char *);
typedef int32_t (*ReadOPCItem_t)(int32_t, int32_t, int32_t, char *, int32_t, int64_t *, int32_t *);
typedef int32_t (*ConvertFileTimeToVBDate_t)(int64_t, double *);
typedef int32_t (*WriteOPCItem_t)(int32_t, int32_t, int32_t, const char *, int32_t);
typedef int32_t (*RemoveOPCItem_t)(int32_t, int32_t, int32_t);
typedef int32_t (*RemoveOPCGroup_t)(int32_t, int32_t);
typedef int32_t (*DisconnectOPC_t)(int32_t);
typedef int32_t (*GetOPCLastError_t)(char *, int32_t);
typedef int32_t (*GetOPCLastErrorKind_t)(void);

#ifdef __cplusplus
}
#endif

#endif /* WTCLIENT_H */
