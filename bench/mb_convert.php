<?php
// The PHP peer of compare.sh: the same per-column job as the hanzen settings
// it writes, done with mbstring.
//
//   php bench/mb_convert.php SRC DST
//
// Reads SRC (code page 932, records ended by CR LF) line by line, splits each
// line at commas (no quoting), converts the reading column (3) from half-width
// to full-width katakana with the marks merged ('KV'), the customer code and
// phone columns (1 and 4) from full-width letters and digits to ASCII ('a'),
// and writes the records joined again, each ended by CR LF.

if ($argc !== 3) {
    fwrite(STDERR, "usage: php mb_convert.php SRC DST\n");
    exit(2);
}
$in = fopen($argv[1], 'rb');
$out = fopen($argv[2], 'wb');
if ($in === false || $out === false) exit(3);

$encoding = 'SJIS-win';  // code page 932
// 0-based column => mb_convert_kana mode
$modes = [0 => 'a', 2 => 'KV', 3 => 'a'];

// Records are collected and written about 1 MB at a time, as hanzen does.
$buffer = '';
while (($line = fgets($in)) !== false) {
    $line = rtrim($line, "\r\n");
    $fields = explode(',', $line);
    foreach ($modes as $column => $mode) {
        if (isset($fields[$column]) && $fields[$column] !== '') {
            $fields[$column] = mb_convert_kana($fields[$column], $mode, $encoding);
        }
    }
    $buffer .= implode(',', $fields) . "\r\n";
    if (strlen($buffer) >= 1048576) {
        fwrite($out, $buffer);
        $buffer = '';
    }
}
fwrite($out, $buffer);
fclose($in);
fclose($out);
