<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>„%1“ existiert bereits; nicht ersetzt</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Fotodaten behalten (Kamera, Datum, Urheber; ohne Ort)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>Wohin sollen alle Ergebnisse gespeichert werden?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>In einen Ordner…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>Neben den Originalen (Namen mit %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Ordner zum Speichern wählen</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Bild</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Ersparnis</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Alle speichern</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Gespeichert: %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (Bild beschädigt)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 Bilder</translation>
    </message>
    <message>
        <source>，%1 → %2（%3）</source>
        <translation>, %1 → %2 (%3)</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Velmora  -  文件大小：%1KB</source>
        <translation>Velmora  -  Dateigröße: %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (vorher %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (ungültige Einstellungen)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (Datei nicht gefunden)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (nicht lesbar: keine Leseberechtigung)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (nicht lesbar: das ist ein Ordner)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (nicht lesbar: keine normale Datei)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (Datei nicht lesbar)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (nicht lesbar: kein unterstütztes Bildformat)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (nicht lesbar: diese Art Bild wird nicht unterstützt)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (nicht lesbar: diese Art %1-Bild wird nicht unterstützt)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (nicht lesbar: das Bild ist beschädigt)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (Bild zu groß: %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (nicht genug Speicher, um das Bild zu lesen)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (der temporäre Ordner ist nicht benutzbar)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (Ergebnis kann nicht geschrieben werden)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (Zielgröße nicht erreichbar)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (Bild zu groß: JPEG erlaubt höchstens %1 Pixel je Seite)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (Umwandlung fehlgeschlagen)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (noch kein Bild)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (Güte muss 1 bis 100 sein)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (Glätten muss 0 bis 100 sein)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (Breite und Höhe dürfen nicht negativ sein)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Optimieren</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Güte</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Glätten</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>Das Bild ist beschädigt: nur der lesbare Teil wird gezeigt</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Wird gespeichert</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Bilder (%1);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Bild öffnen</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Bild hierher ziehen

%1

oder mit Strg+O ein Bild öffnen</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>Laufwerk</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>JPEG-Bilder (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Information:</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>keine Schreibberechtigung</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>der Ordner existiert nicht</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>schreibgeschützter Datenträger</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>das ist ein Ordner</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>der Dateiname ist zu lang</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>die Datei kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>„%1“ existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>„%1“ ist das Original. Das Original durch das komprimierte Bild ersetzen? Das Original lässt sich nicht wiederherstellen.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>Speichern fehlgeschlagen (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>Kein Bildbetrachter (xdg-open) gefunden, daher keine Vollbildanzeige. Installieren Sie xdg-utils oder speichern Sie das Bild zuerst und öffnen Sie es dann.</translation>
    </message>
</context>
</TS>
