// SPDX-License-Identifier: GPL-3.0-or-later
// A qemu-user TCG plug-in that counts the guest instructions a program
// executes and prints the count to standard error when the program exits:
//   qemu-aarch64 -plugin ./qemu-instruction-count.so PROGRAM ...
// Debian's qemu-user is built with plug-in support but ships no plug-in
// (nor the API header), so the few entry points used here are declared by
// hand from the documented plug-in API, version 1 (qemu 7.x). Every block of
// guest code, as it is translated, gets an inline addition of its number of
// instructions to one counter: no callback per instruction, so the program
// runs at nearly qemu's usual speed.
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t) (qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t) (qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb (qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns (const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_tb_exec_inline (struct qemu_plugin_tb* tb, enum qemu_plugin_op op, void* ptr,
                                               uint64_t imm);
void qemu_plugin_register_atexit_cb (qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);

__attribute__ ((visibility ("default"))) int qemu_plugin_version = 1;

// One counter: the programs counted here run their audio work on one thread.
static uint64_t executed;

static void translated (qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
	(void) id;
	qemu_plugin_register_vcpu_tb_exec_inline (tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns (tb));
}

static void exiting (qemu_plugin_id_t id, void* userdata)
{
	(void) id;
	(void) userdata;
	fprintf (stderr, "instructions executed: %" PRIu64 "\n", executed);
}

__attribute__ ((visibility ("default"))) int qemu_plugin_install (qemu_plugin_id_t id, const struct qemu_info_t* info,
                                                                   int argc, char** argv)
{
	(void) info;
	(void) argc;
	(void) argv;
	qemu_plugin_register_vcpu_tb_trans_cb (id, translated);
	qemu_plugin_register_atexit_cb (id, exiting, NULL);
	return 0;
}
