<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>« %1 » existe déjà ; non remplacé</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>Garder les informations de la photo (appareil, date, auteur ; sans lieu)</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>Où enregistrer tous les résultats ?</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>Dans un dossier…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>À côté des originaux (noms avec %1)</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>Choisir le dossier d'enregistrement</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>État</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>Tout enregistrer</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>Enregistré : %1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation> (image endommagée)</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Annulé</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 images</translation>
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
        <translation>Velmora  -  Taille : %1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation> (avant %1KB, %2%)</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation> (réglages non valides)</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation> (fichier introuvable)</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation> (lecture impossible : pas de droit de lecture)</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation> (lecture impossible : c'est un dossier)</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation> (lecture impossible : pas un fichier ordinaire)</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation> (impossible de lire le fichier)</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation> (lecture impossible : format d'image non pris en charge)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation> (lecture impossible : ce type d'image n'est pas pris en charge)</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation> (lecture impossible : ce type d'image %1 n'est pas pris en charge)</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation> (lecture impossible : l'image est endommagée)</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation> (image trop grande : %1×%2)</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation> (mémoire insuffisante pour lire l'image)</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation> (le dossier temporaire est inutilisable)</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation> (impossible d'écrire le résultat)</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation> (taille visée impossible à atteindre)</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation> (image trop grande : JPEG permet au plus %1 pixels par côté)</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation> (échec de la conversion)</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation> (pas encore d'image)</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation> (la qualité doit être de 1 à 100)</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation> (le lissage doit être de 0 à 100)</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation> (largeur et hauteur ne peuvent pas être négatives)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>Larg.</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>Haut.</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>Optimiser</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>Lissage</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>L'image est endommagée : seule la partie lisible est affichée</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>Enregistrement</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>Images (%1);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>Ouvrir une image</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>Déposez une image ici

%1

ou appuyez sur Ctrl+O pour en ouvrir une</translation>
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
        <translation>Lecteur</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>Dossier</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>Images JPEG (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>Information :</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>pas de droit d'écriture</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>le dossier n'existe pas</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>le disque est plein</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>disque en lecture seule</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>c'est un dossier</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>le nom de fichier est trop long</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>impossible d'écrire le fichier</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>« %1 » existe déjà. Le remplacer ?</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>« %1 » est l'original. Remplacer l'original par l'image compressée ? L'original ne pourra pas être récupéré.</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Enregistré</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>Échec de l'enregistrement (%1)</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>Aucune visionneuse d'images (xdg-open) trouvée : affichage plein écran impossible. Installez xdg-utils, ou enregistrez d'abord l'image puis ouvrez-la.</translation>
    </message>
</context>
</TS>
