// Point-of-sale libraries as shops use them, against a Spoolhub port:
// escpos's getStatuses with the ticket printed in its callback, and
// node-thermal-printer's getStatus with execute({waitForResponse: true}).
// Writes the ticket escpos sent to OUT_DIR/escpos.bin and prints one line per
// library with the status bytes it got.
// Usage: node pos_clients.js PORT OUT_DIR
'use strict';
const fs = require('fs');
const path = require('path');
const escpos = require('escpos');
escpos.Network = require('escpos-network');
const { ThermalPrinter, PrinterTypes } = require('node-thermal-printer');

const [port, saida] = [Number(process.argv[2]), process.argv[3]];

function comPrazo(promessa, ms, oque) {
  return Promise.race([promessa, new Promise((_, rejeitar) =>
    setTimeout(() => rejeitar(new Error(oque + ': no answer in ' + ms + ' ms')), ms))]);
}

function escposComStatus() {
  return new Promise((resolver, rejeitar) => {
    const device = new escpos.Network('127.0.0.1', port);
    const printer = new escpos.Printer(device, { encoding: 'cp860' });
    device.open((erro) => {
      if (erro) return rejeitar(erro);
      const inicio = Date.now();
      printer.getStatuses((statuses) => {
        const ms = Date.now() - inicio;
        printer.align('ct').text('Mesa 4').text('1 x Pizza calabresa').cut();
        const ticket = printer.buffer.flush();
        fs.writeFileSync(path.join(saida, 'escpos.bin'), ticket);
        device.write(ticket, () => {
          device.close(() => resolver({ bytes: statuses.map((s) => s.byte & 0xff), ms }));
        });
      });
    });
  });
}

async function thermalStatus() {
  const printer = new ThermalPrinter({
    type: PrinterTypes.EPSON,
    interface: 'tcp://127.0.0.1:' + port,
    options: { timeout: 3000 },
  });
  await printer.getStatus();
  const inicio = Date.now();
  const resposta = await printer.execute({ waitForResponse: true });
  return { bytes: [...resposta], ms: Date.now() - inicio };
}

(async () => {
  const e = await comPrazo(escposComStatus(), 10000, 'escpos getStatuses');
  console.log('escpos getStatuses ' + e.bytes.map((b) => b.toString(16)).join(' ') + ' ' + e.ms + ' ms');
  const t = await comPrazo(thermalStatus(), 10000, 'node-thermal-printer getStatus');
  console.log('node-thermal-printer getStatus ' + t.bytes.map((b) => b.toString(16)).join(' ') + ' ' + t.ms + ' ms');
})().catch((erro) => {
  console.error(String(erro));
  process.exit(1);
});
